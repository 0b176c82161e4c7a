/* The pieces of share delete: the plugin event and the per-share steps. */
#ifndef ORVA_SHARE_DELETE_INTERNAL_H
#define ORVA_SHARE_DELETE_INTERNAL_H

#include <stdint.h>

#include "orva/list.h"
#include "orva/mresult.h"
#include "orva/plugin.h"
#include "orva/share.h"

#define SHARE_DELETE_PLUGIN_MODULE "share"
#define SHARE_DELETE_PLUGIN_EVENT  "share_delete"

/* The event's data; the arrays are the caller's. */
typedef struct {
    PLUGIN_COMMON_DATA pluginData;
    uint32_t *rgCoreErrors;
    int32_t result;
    int32_t n;
    ORVASHARE **rgpShares;
    int32_t cleanData;
} SHARE_DELETE_PLUGIN_DATA;

/* Clears *pData, keeps the fields and opens the handle; on failure the
 * handle is left closed, so that the actions refuse to run. 0 or -1. */
int ShareDeletePluginInit(SHARE_DELETE_PLUGIN_DATA *pData, char **rgszNames, int n, int cleanData,
                          uint32_t *rgCoreErrors, ORVASHARE **rgpShares);
/* Sets the arguments as they stand and runs PRE (4) or POST (5). 0 or -1. */
int ShareDeletePluginAction(int action, SHARE_DELETE_PLUGIN_DATA *pData);
int ShareDeletePluginExit(SHARE_DELETE_PLUGIN_DATA *pData);

/* What the deletion of one share needs from the whole call. */
typedef struct {
    ORVASHAREDB *pShareDb;
    OLIBMRESULT *pMResult;
    OLIBSZLIST **ppslMoved;   /* the removal command: moved folders are pushed */
    int cleanData;
    int fNFS;
    int fMap;                 /* the share right map exists */
    const char *szSdFolder;   /* the copy destinations, NULL without the feature */
    const char *szUsbFolder;
    int fSdDeleted;
    int fUsbDeleted;
    int fHandled;             /* some share reached its data step */
} SHARE_DELETE_CTX;

/* Writes the handle's changes to the file before a call that opens the
 * database on its own (a look-up by path or of the default share): that
 * handle must not see a share deleted here as still there. Logged only. */
void ShareDeleteDbFlush(ORVASHAREDB *pShareDb);

/* Deletes share i (its record pShare). 0 deleted, 1 kept (its code set),
 * -1 the whole operation ends (the code could not be set). */
int ShareDeleteOne(SHARE_DELETE_CTX *pCtx, int i, ORVASHARE *pShare);

#endif
