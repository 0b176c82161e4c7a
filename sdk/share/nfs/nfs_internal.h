#ifndef ORVA_NFS_INTERNAL_H
#define ORVA_NFS_INTERNAL_H

#include <stdint.h>
#include <stdio.h>
#include <sys/ioctl.h>

#include "orva/nfs.h"

/* The board-control driver's capability request: one 32-bit value. */
#define ORVA_NFS_IOC_MAP_CAPABILITY _IOR('K', 0x29, uint32_t)

#define ORVA_NFS_ANON_GID    100
#define ORVA_NFS_ANON_UID_1  1024
#define ORVA_NFS_ANON_UID_2  1025

/* The handle of the export-table library while it is loaded. */
extern void *g_hNFSExportLib;

/* A path this module accepts: it begins with "/volume". */
bool NFSPathAccepted(const char *szPath);
/* A client the table can carry as one word: letters, digits and ".*?:/_@-"
 * only, not empty. Anything else (a blank, "(", ",", a line break) would
 * add clients, options or whole export lines. */
bool NFSClientValid(const char *szClient);

/* The entry of a rule; its client points into the rule. */
void NFSRuleToEntry(const ORVANFSRULE *pRule, ORVANFSEXPORTENT *pEnt);
void NFSEntryToRule(const ORVANFSEXPORTENT *pEnt, ORVANFSRULE *pRule);

/* Writes a line feed and the path, escaped for the table. */
void NFSPathWrite(FILE *fp, const char *szPath);
/* Writes one client with its options: "\t<client>(...)". */
void NFSEntryWrite(FILE *fp, const ORVANFSEXPORTENT *pEnt);

/* Writes every entry pfnGet gives but those of szPath (matched ignoring
 * case); a path line starts each run of entries of one path. 0 or -1 (an
 * entry whose path is not terminated; szTable names the table in the log). */
int NFSEntriesCopy(ORVANFSGETEXPORTENT pfnGet, const char *szTable, const char *szPath, FILE *fpOut);

/* Rewrites szTable without the entries of szPath (matched ignoring case),
 * then with the list's rules under the list's path (list may be null).
 * 0 or -1; the table is left as it was on failure. */
int NFSRuleWrite(const char *szTable, const char *szPath, const ORVANFSRULELIST *pList);

#endif
