/* Private helpers of share set: its plugin event, the forbidden mode of a
 * share whose data moves, and the checks of a share's volume and names. */
#ifndef ORVA_SHARESET_INTERNAL_H
#define ORVA_SHARESET_INTERNAL_H

#include <stdint.h>

#include "orva/plugin.h"
#include "orva/share.h"

/* Plugin data of the "share_set" event: the runner's handle first, the
 * result (0 or -1, set before POST), the share as it was (NULL when
 * creating; freed by ShareSetPluginExit) and the new record. */
struct SHARESETPLUGINDATA {
    PLUGIN_COMMON_DATA common;
    int32_t result;
    ORVASHARE *pOldShare;
    ORVASHARE *pNewShare;
};
/* Clears the data, keeps both records, opens the runner for "share",
 * "share_set". 0 or -1 (logged). */
int ShareSetPluginInit(SHARESETPLUGINDATA *pData, ORVASHARE **ppOldShare, ORVASHARE **ppNewShare);
/* Sets the arguments (0x0D00 when the new record has no name or path) and
 * runs the action (ORVA_PLUGIN_ACTION_PRE or _POST). 0 or -1. */
int ShareSetPluginAction(int action, SHARESETPLUGINDATA *pData);
/* Frees the old record and closes the runner. 0 or -1 (logged). */
int ShareSetPluginExit(SHARESETPLUGINDATA *pData);

/* Marks the record forbidden (status 0x8), stores it under szOldName, dumps
 * smb.conf, waits a second and has the file-sharing services reread their
 * settings, so that nobody writes into the share while its data moves. 0 or
 * -1 (logged). */
int ShareForbiddenModeSet(ORVASHAREDB *pShareDb, ORVASHARE *pShare, const char *szOldName);
/* Writes "0" to "/sys/block/md<N>/md/writebio" of every RAID 5 or 6 array of
 * the space holding the share's volume. 0, or -1 (logged; the volume or its
 * space not found, a file that cannot be written). */
int ShareWriteBioDisable(const char *szSharePath);
/* nftw visitor: a file or folder whose name is longer than 142 bytes is
 * logged as an event (0x11800d14 folder, 0x11800d15 file, class 1, level 3),
 * records 0xC300 and stops the walk (1); else 0. */
struct stat;
struct FTW;
int ShareNameLengthCheck(const char *szPath, const struct stat *pStat, int type, struct FTW *pFtw);

#endif
