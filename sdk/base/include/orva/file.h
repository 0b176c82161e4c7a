/* Key-value settings files, sectioned settings files, line files and file utilities. */
#ifndef ORVA_FILE_H
#define ORVA_FILE_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/types.h>

#include "orva/hash.h"
#include "orva/list.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Safe rewrite ------------------------------------------------------
 * Every change of an existing file goes through here, so that a reader (or
 * a crash) sees the old file or the new one, never a mix:
 *
 *   OLIBFILEREWRITE rw;
 *   if (OLIBCFileRewriteBegin(&rw, szFile, fpOld) != 0) return -1;
 *   ... read rw.fpIn (when not null), write the new content to rw.fpOut ...
 *   on a failure of its own: OLIBCFileRewriteAbort(&rw); return -1;
 *   if (OLIBCFileRewriteCommit(&rw) != 0) return -1;
 *
 * The new content goes to a temporary file beside the target (its path,
 * ".orva-rewrite-" and six characters made by mkstemp, a name no user or
 * system file has), which at commit takes the target's owner, group and
 * permission bits (a target that did not exist: mode 0644 and the caller's
 * ids, whatever the umask), is flushed, synced, closed and renamed over the
 * target, whose folder is then synced. Any failure up to the rename removes
 * the temporary file and leaves the target as it was. No lock is taken:
 * callers hold the file's named lock around a read-modify-write. The
 * temporary file itself stays flock'ed until the rewrite ends, so that
 * OLIBCFileRewriteSweep tells a live one from one that a killed writer or a
 * power cut left. */
typedef struct {
    FILE *fpIn;          /* the target open for reading, or null */
    FILE *fpOut;         /* write the new content here */
    char szTmp[4096];    /* the temporary file ("" when none) */
    const char *szFile;  /* the target (the caller's text, kept until the end) */
    uid_t uid;           /* owner, group and mode the new file gets */
    gid_t gid;
    mode_t mode;
    int fNew;            /* the target did not exist */
    char *pBuf;          /* fpOut's buffer */
    int fdLock;          /* holds the temporary file's lock (-1: none; read only while szTmp is set) */
} OLIBFILEREWRITE;

/* fpIn: the target already opened for reading by the caller (it belongs to
 * the rewrite from here on, also when this call fails), or null to examine
 * the target by its path, a missing target then being created. 0 with
 * pRw->fpOut open; -1 with 0x0D00 (null argument), 0x2700 (status),
 * 0x0900 (the target is a directory, the temporary file cannot be made). */
int OLIBCFileRewriteBegin(OLIBFILEREWRITE *pRw, const char *szFile, FILE *fpIn);
/* Owner, group and mode; flush; sync; close; rename; sync of the folder, so
 * that the rename survives a power cut. 0, or -1 with 0x0B00 (0x2900 when
 * the disk is full) or 0x2800 (rename); the target is then untouched, except
 * after a failed sync of the folder (0x0B00, logged): the new content is in
 * place, but a power cut may still bring the old back. Ends the rewrite
 * either way. */
int OLIBCFileRewriteCommit(OLIBFILEREWRITE *pRw);
/* Drops the temporary file and closes everything; the target is untouched.
 * Safe after a failed begin or commit. */
void OLIBCFileRewriteAbort(OLIBFILEREWRITE *pRw);
/* Everything of the commit but the rename: owner, group and mode; flush;
 * sync; close. The temporary file stays for a later OLIBCFileRewriteCommit,
 * which then only renames and syncs the folder, or OLIBCFileRewriteAbort,
 * which removes it: files that change together are all prepared before the
 * first is renamed. 0, or -1 with 0x0B00 (0x2900 when the disk is full) and
 * errno that of the failing call; the rewrite is then ended, the target
 * untouched. */
int OLIBCFileRewritePrepare(OLIBFILEREWRITE *pRw);
/* Removes from szDir the temporary files of rewrites that ended without
 * their commit or abort (the writer killed, the power cut): regular files
 * named by the rule above whose lock nobody holds. Links and every other
 * name are left alone; a link at szDir is not followed. The number removed
 * (each logged), 0 for a missing folder, or -1 with 0x0900 when the folder
 * cannot be read. */
int OLIBCFileRewriteSweep(const char *szDir);

/* ---- Key-value settings files ---------------------------------------- */

/* The default line format of key-value files. */
#define OLIB_FILE_LINE_FORMAT "%s=%s\n"

/* flags of OLIBCFileGetKeyValue */
#define OLIB_FILE_KEY_FIRST 0
#define OLIB_FILE_KEY_LAST  1
/* A settings file at a fixed name: read only when OLIBCFileOwnOpen
 * (orva/ownfile.h) accepts it, through that descriptor, and when it holds at
 * most OLIB_FILE_OWN_MAX_TABLE bytes; anything else gives -1 as a missing
 * file does (a refusal is logged). */
#define OLIB_FILE_KEY_OWN   0x2

/* The value's length with its NUL; 0 with 0x2000 when the key is missing or
 * its value is empty ("key=" gives 0, while key="" gives 1 with ""); -1. */
int OLIBCFileGetKeyValue(const char *szFile, const char *szKey, char *szValue, int cbValue, int flags);
int OLIBCFileCheckKeyValue(const char *szFile, const char *szKey, const char *szExpected, int iDefault);
/* 1 or -1. The first line of the key keeps its key text as it stood
 * (blanks, quotes); keys or values holding CR or LF are refused (0x0D00). */
int OLIBCFileSetKeyValue(const char *szFile, const char *szKey, const char *szValue, const char *szFormat);
/* Several keys in one rewrite, whole or not at all: the file as
 * OLIBCFileSetKeyValue called for each pair in turn would leave it (a key
 * given twice takes its last value). 1 or -1. */
int OLIBCFileSetKeyValues(const char *szFile, const char *const *rgszKeys, const char *const *rgszValues, int nKeys,
                          const char *szFormat);
/* The number of lines removed; 0 with 0x2000 when none; -1. */
int OLIBCFileRemoveKey(const char *szFile, const char *szKey);
int OLIBCFileLineKeyMatch(char *szLine, const char *szKey);
int OLIBCFileCheckFormat(const char *szFormat);
int OLIBCFileGetKeys(const char *szFile, const OLIBSZLIST *pslKeys, OLIBSZHASH **ppshHash, const char *szSeparator);
int OLIBCFileGetPair(const char *szFile, OLIBSZHASH **ppshHash);
/* The number of lines changed (replaced, dropped or appended), or -1.
 * pshRemove may be null. Keys met in the file leave pshSet, keys appended
 * stay (an empty key is skipped); pshRemove loses the keys whose lines were
 * dropped. A key shaped as a comment (" #x=1" reads as "#x") is taken only
 * when a line reads as it, and that line stays as it stands; else 0x0D00. */
int OLIBCFileSetKeys(const char *szFile, OLIBSZHASH *pshSet, OLIBSZHASH *pshRemove, const char *szFormat);
int OLIBILineKeyMoveHash2File(FILE *fpOut, const char *szLine, OLIBSZHASH *pshSet, OLIBSZHASH *pshRemove,
                              const char *szFormat);

/* ---- Sectioned settings files ---------------------------------------- */

/* mode bit of OLIBCFileModifySection: write the section in place */
#define OLIB_FILE_SECTION_WRITE 0x1

int OLIBCFileIsSectionLine(const char *szLine, size_t cbLine);
int OLIBCFileMatchSection(const char *szLine, size_t cbLine, const char *szSection);
/* Header lines of 1024 characters or more are skipped. */
int OLIBCFileEnumSection(const char *szFile, OLIBSZLIST **ppslList);
int OLIBCFileGetSection(const char *szFile, const char *szSection, OLIBSZHASH **ppshHash);
int OLIBCFileGetSectionValue(const char *szFile, const char *szSection, const char *szKey, char *szValue,
                             int cbValue);
int OLIBCFileAddSection(const char *szFile, const char *szSection, const OLIBSZHASH *pshHash, const char *szFormat);
int OLIBCFileSetSection(const char *szFile, const char *szSection, const char *szNewSection, const OLIBSZHASH *pshHash,
                        const char *szFormat);
int OLIBCFileRemoveSection(const char *szFile, const char *szSection);
/* 0, or -1 (also when the section is missing or empty: nothing written). */
int OLIBCFileSetSectionValue(const char *szFile, const char *szSection, const char *szKey, const char *szValue,
                             const char *szFormat);
/* The section's comment lines in the first column are kept after the keys
 * written; a key shaped as a comment (a comment line the reader took for a
 * pair) is written in place of its last line in each section of the name
 * (the one the reader takes), or under the header where a section has none,
 * and not at all while that line gives the value: the reader gives the
 * value written, and each line stays once however often the section is read
 * and written back. */
int OLIBCFileModifySection(const char *szFile, const char *szSection, const char *szNewSection,
                           const OLIBSZHASH *pshHash, int mode, const char *szFormat);
int OLIBCSzHash2File(FILE *fpOut, const char *szSection, const OLIBSZHASH *pshHash, const char *szFormat);

/* ---- Line files and file utilities ------------------------------------ */

/* Line-match flags (one mask; negative masks are bad arguments). */
#define OLIB_FILE_MATCH_LAST    0x1   /* the last matching line, not the first */
#define OLIB_FILE_MATCH_START   0x2   /* the line starts with the pattern */
#define OLIB_FILE_MATCH_END     0x4   /* the line ends with it (line feed aside) */
#define OLIB_FILE_MATCH_AFTER   0x200 /* OLIBCFileAddLine: after the match / at the end */
#define OLIB_FILE_MATCH_NOCASE  0x400 /* both upper-cased (UTF-8) first */
#define OLIB_FILE_ENUM_DIR      0x40  /* OLIBCFileEnumDir: directories */
#define OLIB_FILE_ENUM_FILE     0x80  /* OLIBCFileEnumDir: regular files */

int OLIBCFileLineMatch(const char *szLine, const char *szPattern, int flags);
int OLIBCFileGetLine(const char *szFile, const char *szPattern, char *szBuf, int cbBuf, int flags);
int OLIBCFileReadLines(const char *szFile, OLIBSZLIST **ppslList);
int OLIBCFileAddLine(const char *szFile, const char *szPattern, const char *szLine, int flags);
int OLIBCFileSetLine(const char *szFile, const char *szPattern, const char *szNewLine, int flags);
int OLIBCFileRemoveLine(const char *szFile, const char *szText);
int OLIBCFileReplaceSubStr(const char *szFile, const char *szOld, const char *szNew);
int OLIBCFileExist(const char *szPath);
int OLIBCFileCheckDir(const char *szPath);
int OLIBCFileEnumDir(const char *szDir, const char *szPattern, OLIBSZLIST **ppslList, int flags);
/* Names are predictable (process id and a counter): create the file with
 * O_EXCL. */
int OLIBCFileTmpName(const char *szPrefix, char *szBuf, int cbBuf);
FILE *OLIBCFileTempfileOpen(char *szTemplate);
int OLIBCFileTouch(const char *szPath);
int OLIBCFileRemove(const char *szPath);
int OLIBCFileRename(const char *szOld, const char *szNew);
int OLIBCFileUnlink(const char *szPath);

#ifdef __cplusplus
}
#endif

#endif
