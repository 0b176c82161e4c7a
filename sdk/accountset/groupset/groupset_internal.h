#ifndef ORVA_GROUPSET_INTERNAL_H
#define ORVA_GROUPSET_INTERNAL_H

#include <stdint.h>

#include "orva/group_set.h"
#include "orva/plugin.h"

#define GROUP_PLUGIN_MODULE "group"
#define GROUP_PLUGIN_EVENT "group_set"
#define GROUP_NAME_BUF_SIZE 128
#define GROUP_SET_LOCKS (ORVA_LOCK_PW | ORVA_LOCK_GR | ORVA_LOCK_SMB)
#define GROUP_SET_LOCK_TIMEOUT 5
#define GROUP_SMMSP "smmsp"
#define GROUP_SMMSP_GID 25u

int GroupPluginArgsSet(PLUGIN_COMMON_DATA *pHandle, const char *szOldName, const char *szName, int result);
int GroupPluginAction(int action, PLUGIN_COMMON_DATA *pHandle, const char *szOldName, const char *szName,
                      int result);
/* Carries a group's new spelling into every share's three user lists and
 * writes smb.conf once. The caller holds lock_smb exclusively. 0 or -1. */
int GroupRenameInSmbConf(const char *szOldName, const char *szNewName);

#endif
