#ifndef ORVA_SHARE_INTERNAL_H
#define ORVA_SHARE_INTERNAL_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "orva/group.h"
#include "orva/hash.h"
#include "orva/list.h"
#include "orva/share.h"
#include "orva/user.h"

/* Builds happen in a private folder: the engine creates files without
 * O_EXCL and follows links, so a name others can predict in /tmp is unsafe. */
#define SHARE_BUILD_DIR_TEMPLATE "/tmp/.db.orvashare.tmp.XXXXXX"
#define SHARE_BUILD_FILE_NAME ".db.orvashare.tmp"

/* Section types of smb.conf. */
#define SHARE_SECTION_NONE     (-1)
#define SHARE_SECTION_GENERAL  0
#define SHARE_SECTION_RESERVED 1

/* The six string fields in field order (NULL reads as ""). */
struct ShareIStrings {
    const char *rgsz[6];
    size_t rgcch[6];
    size_t cbStrings;  /* bytes of the non-empty strings with their NULs */
};
void ShareIStringsGet(const ORVASHARE *pShare, ShareIStrings *pStrings);

/* Sections of smb.conf. ShareDBSectionDataSet and ShareDBSetOne answer 0
 * done, 1 when the section's own text is bad (the section is dropped), -1
 * on any other failure (the build fails). */
int ShareSectionTypeGet(const char *szName);
int ShareDBSectionDataSet(OLIBSZLIST **ppslLines, OLIBSZHASH **ppshKeys, char *szLine, int type);
void ShareDBSectionDataReset(OLIBSZLIST *pslLines, OLIBSZHASH *pshKeys, int type);

/* The account databases a build opens once, on its first share section. */
struct ShareIAccountDbs {
    ORVAGROUPDB *pGroupDb;
    ORVAUSERDB *pUserDb;
};
int ShareDBSetOne(ORVASHAREDB *pShareDb, OLIBSZLIST *pslLines, OLIBSZHASH *pshKeys, const char *szName, int type,
                  ShareIAccountDbs *pDbs);
/* A record from a share section's keys; NULL (the error recorded: 0x0D00,
 * 0x1200, 0x9A00 tell the section's own text). */
ORVASHARE *ShareAllocFromConf(const char *szName, const OLIBSZHASH *pshKeys, ORVAGROUPDB *pGroupDb,
                              ORVAUSERDB *pUserDb);
int ShareFTypeGetFromConf(const char *szGuestOk, const char *szWriteable);
int ShareFTypeSetToConf(int fType, char *szGuestOk, char *szWriteable, int cb);
int RemoveSameUsers(char *szList);

/* The yes/no keys of a share section and the bits they stand for, in the
 * order the dump writes them: status bits, and the FTP switches
 * (ftpDisable). The reader and the dump share them, so that what is written
 * reads back. */
struct ShareIFlagKey {
    const char *szKey;
    uint32_t bit;
};
extern const ShareIFlagKey g_rgShareStatusKeys[6];
extern const ShareIFlagKey g_rgShareFtpKeys[3];

int ReservedSectionDump(FILE *fp, const void *pValue, int cbValue);
int GeneralSectionDump(FILE *fp, const void *pValue, int cbValue);
int ShareDbConfSyncTimeSet(OLIBBDB *pDb, int fd);

/* The frame of every public look-up: lock_smb shared and non-blocking (5 s;
 * 0x0400), the live database (0x0900), pfnRead on it, close, release
 * (0x0500 recorded, the result kept; after a failed take the release runs
 * too and 0x0400 stays the recorded cause). pfnRead's result, or -1. */
int ShareIReadLocked(int (*pfnRead)(ORVASHAREDB *pShareDb, void *pArg), void *pArg);

/* Callbacks of ORVAShareDBEnumInternal: start (non-zero stops) and end both
 * present or both absent; the filter (0 accepts) is required. */
struct ORVASHAREENUMCB {
    int (*pfnStart)(ORVASHAREENUMCB *pCb, void *pArg);
    int (*pfnFilter)(ORVASHAREENUMCB *pCb, const ORVASHARE *pShare, int mask);
    void (*pfnEnd)(ORVASHAREENUMCB *pCb);
};
int ORVAShareDBEnumInternal(ORVASHAREDB *pShareDb, OLIBSZLIST **ppslNames, ORVASHAREENUMCB *pCb, void *pArg,
                            int mask);

/* The path of szFile for the share szName in szOut: its length, or -1. */
int ShareIFIndexPathGet(const char *szName, const char *szFile, char *szOut, int cbOut);

#endif
