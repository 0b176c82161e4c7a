/* A name-service module for the tests: answers passwd, shadow and group
 * from fixture files in the system files' formats under "/etc/nssfixture/",
 * by name, by id and by enumeration. A name written in
 * "/etc/nssfixture/unavail" is answered with UNAVAIL and EIO. */
#define _GNU_SOURCE
#include <errno.h>
#include <grp.h>
#include <nss.h>
#include <pwd.h>
#include <shadow.h>
#include <stdio.h>
#include <string.h>

/* The trailing slash is needed: the macro is joined to bare file names by literal concatenation,
   so FIXTURE_DIR "passwd" becomes "/etc/nssfixture/passwd". */
#define FIXTURE_DIR "/etc/nssfixture/"

/* Tells whether szName is the name on the first line of the "unavail" file; later lines are not
   read. The file is opened again on each call, so a test can create, change or remove it between
   two lookups of one process. A missing file means that no name is unavailable. The comparison is
   exact, so a space before or after the name in the file prevents a match. */
static int IsUnavail(const char *szName)
{
    char szLine[512] = "";
    FILE *fp = fopen(FIXTURE_DIR "unavail", "re");
    if (fp == NULL) {
        return 0;
    }
    /* The result of the read is kept apart from the text: with an empty file szLine stays "",
       which would otherwise compare equal to an empty szName. */
    const int fRead = fgets(szLine, sizeof(szLine), fp) != NULL;
    fclose(fp);
    /* fgets keeps the newline, which no looked-up name carries. strcspn gives the length when
       there is none, so a last line without a newline is left as it is. */
    szLine[strcspn(szLine, "\n")] = '\0';
    return fRead && strcmp(szLine, szName) == 0;
}

/* One lookup over a fixture file: match by name (szName) or by id. */
#define FIXTURE_LOOKUP(FN, TYPE, FILE_NAME, READ, NAME_FIELD, ID_FIELD)                                     \
    static enum nss_status FN(const char *szName, unsigned id, TYPE *pOut, char *pBuf, size_t cbBuf,          \
                              int *pErr)                                                                      \
    {                                                                                                         \
        if (szName != NULL && IsUnavail(szName)) {                                                            \
            *pErr = EIO;                                                                                      \
            return NSS_STATUS_UNAVAIL;                                                                        \
        }                                                                                                     \
        FILE *fp = fopen(FIXTURE_DIR FILE_NAME, "re");                                                        \
        if (fp == NULL) {                                                                                     \
            *pErr = ENOENT;                                                                                   \
            return NSS_STATUS_NOTFOUND;                                                                       \
        }                                                                                                     \
        TYPE *pEntry = NULL;                                                                                  \
        enum nss_status status = NSS_STATUS_NOTFOUND;                                                         \
        int err;                                                                                              \
        while ((err = READ(fp, pOut, pBuf, cbBuf, &pEntry)) == 0) {                                           \
            if (szName != NULL ? strcmp(pEntry->NAME_FIELD, szName) == 0 : (unsigned)pEntry->ID_FIELD == id) { \
                status = NSS_STATUS_SUCCESS;                                                                  \
                break;                                                                                        \
            }                                                                                                 \
        }                                                                                                     \
        if (err == ERANGE) {                                                                                  \
            *pErr = ERANGE;                                                                                   \
            status = NSS_STATUS_TRYAGAIN;                                                                     \
        } else if (status != NSS_STATUS_SUCCESS) {                                                            \
            *pErr = ENOENT;                                                                                   \
        }                                                                                                     \
        fclose(fp);                                                                                           \
        return status;                                                                                        \
    }

/* Each lookup opens the file and scans from its first entry, so nothing is kept between calls and
   edits show at once. The loop ends on a match with err 0, or on the reader's error. ERANGE from
   an entry ahead of the wanted one also ends it: that entry cannot be parsed in pBuf, so the
   answer is TRYAGAIN with ERANGE, on which glibc has the caller come back with a larger buffer.
   Any other error, the end of the file included, gives NOTFOUND with ENOENT. On success *pErr is
   left alone and the strings of *pOut point into pBuf. */
FIXTURE_LOOKUP(PwLookup, struct passwd, "passwd", fgetpwent_r, pw_name, pw_uid)
/* Shadow entries have no id: only looked up by name (the id field is unused). */
FIXTURE_LOOKUP(SpLookup, struct spwd, "shadow", fgetspent_r, sp_namp, sp_min)
FIXTURE_LOOKUP(GrLookup, struct group, "group", fgetgrent_r, gr_name, gr_gid)

enum nss_status _nss_fixture_getpwnam_r(const char *szName, struct passwd *p, char *b, size_t cb, int *pErr)
{
    /* The non-NULL name selects the comparison by name, so the 0 passed as id is never looked at.
       This is also the path on which the "unavail" file is consulted before "passwd" is opened.
       glibc finds the function by its name, _nss_<service>_<call>, so "fixture" is the service to
       write in nsswitch.conf. */
    return PwLookup(szName, 0, p, b, cb, pErr);
}
enum nss_status _nss_fixture_getpwuid_r(uid_t uid, struct passwd *p, char *b, size_t cb, int *pErr)
{
    /* The NULL name is what selects the comparison by id: uid 0 is therefore a real key and finds
       the first entry whose pw_uid is 0. It also skips IsUnavail, so a user whose name is answered
       with UNAVAIL is still found by uid. */
    return PwLookup(NULL, uid, p, b, cb, pErr);
}
enum nss_status _nss_fixture_getspnam_r(const char *szName, struct spwd *p, char *b, size_t cb, int *pErr)
{
    /* SpLookup must be given a name: with NULL the macro would compare the id with sp_min, which
       is a password age and not a key. */
    return SpLookup(szName, 0, p, b, cb, pErr);
}
enum nss_status _nss_fixture_getgrnam_r(const char *szName, struct group *p, char *b, size_t cb, int *pErr)
{
    /* As for users, a group name is held against the "unavail" file first. That file does not say
       which database it means, so one name there makes the passwd, shadow and group lookups by
       that name all answer UNAVAIL. */
    return GrLookup(szName, 0, p, b, cb, pErr);
}
enum nss_status _nss_fixture_getgrgid_r(gid_t gid, struct group *p, char *b, size_t cb, int *pErr)
{
    /* The first entry with this gid wins when several groups share it, since the scan stops at its
       first match. */
    return GrLookup(NULL, gid, p, b, cb, pErr);
}

/* Enumeration: one stream per database, kept at the start of the entry a
 * too-short buffer could not take. */
#define FIXTURE_ENUM(NAME, TYPE, FILE_NAME, READ)                                                           \
    static FILE *s_fp##NAME;                                                                                 \
    enum nss_status _nss_fixture_set##NAME##ent(int fStayOpen)                                               \
    {                                                                                                        \
        (void)fStayOpen;                                                                                     \
        if (s_fp##NAME != NULL) {                                                                            \
            fclose(s_fp##NAME);                                                                              \
        }                                                                                                    \
        s_fp##NAME = fopen(FIXTURE_DIR FILE_NAME, "re");                                                     \
        return NSS_STATUS_SUCCESS;                                                                           \
    }                                                                                                        \
    enum nss_status _nss_fixture_end##NAME##ent(void)                                                        \
    {                                                                                                        \
        if (s_fp##NAME != NULL) {                                                                            \
            fclose(s_fp##NAME);                                                                              \
            s_fp##NAME = NULL;                                                                               \
        }                                                                                                    \
        return NSS_STATUS_SUCCESS;                                                                           \
    }                                                                                                        \
    enum nss_status _nss_fixture_get##NAME##ent_r(TYPE *pOut, char *pBuf, size_t cbBuf, int *pErr)          \
    {                                                                                                        \
        if (s_fp##NAME == NULL) {                                                                            \
            *pErr = ENOENT;                                                                                  \
            return NSS_STATUS_NOTFOUND;                                                                      \
        }                                                                                                    \
        TYPE *pEntry = NULL;                                                                                 \
        const int err = READ(s_fp##NAME, pOut, pBuf, cbBuf, &pEntry);                                        \
        if (err == ERANGE) {                                                                                 \
            *pErr = ERANGE;                                                                                  \
            return NSS_STATUS_TRYAGAIN;                                                                      \
        }                                                                                                    \
        if (err != 0) {                                                                                      \
            *pErr = ENOENT;                                                                                  \
            return NSS_STATUS_NOTFOUND;                                                                      \
        }                                                                                                    \
        return NSS_STATUS_SUCCESS;                                                                           \
    }

/* NAME is pasted into the identifiers: pw gives the stream s_fppw and the functions
   _nss_fixture_setpwent, _nss_fixture_getpwent_r and _nss_fixture_endpwent. The set function must
   come first, as the get function answers NOTFOUND while the stream is NULL; calling set again
   starts over from the first entry. Set reports SUCCESS even when the file cannot be opened, and
   the first get then reports the empty database. On ERANGE the stream stays open, so that a retry
   with a larger buffer gets the same entry rather than the next. Enumeration does not consult
   "unavail". */
FIXTURE_ENUM(pw, struct passwd, "passwd", fgetpwent_r)
FIXTURE_ENUM(sp, struct spwd, "shadow", fgetspent_r)
FIXTURE_ENUM(gr, struct group, "group", fgetgrent_r)
