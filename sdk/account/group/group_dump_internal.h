#ifndef ORVA_GROUP_DUMP_INTERNAL_H
#define ORVA_GROUP_DUMP_INTERNAL_H

#include "orva/hash.h"
#include "group_internal.h"

#define GROUP_TMP_PATH "/etc/group_tmp"
#define GROUP_DESC_TMP_PATH "/etc/group_desc.tmp"

/* The temporary files of a dump and the live files they replace, in the
 * order they are renamed. */
struct GroupITempFile {
    const char *szTemp;
    const char *szLive;
};
extern const GroupITempFile g_rgGroupTempFiles[2];

/* Every record of the file (keys beginning with "#" skipped) into *ppHash,
 * key to value: 0, or -1 (0x0D00, a cursor failure before the first record). */
int GroupDBToHash(OLIBBDB *pFile, OLIBSZHASH **ppHash);
/* Renames each existing temporary file over its live file: 0, or -1 (0x2800)
 * at the first failure, earlier renames staying done. */
int GROUPIRenameTempFiles(void);
/* Removes each temporary file still there: 0, or -1 (0x3900) when any
 * removal failed. */
int GROUPIRemoveTempFiles(void);

#endif
