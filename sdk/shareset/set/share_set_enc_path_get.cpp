/*
 * Asks the encryption layer for a record's encrypted-data folder and copies the answer to the
 * caller's buffer, which stays untouched when the lookup fails.
 */
#include <stdio.h>
#include <string.h>

#include "orva/errcheck.h"
#include "orva/share_encrypt.h"
#include "share_set_internal.h"

int ShareSetEncPathGet(ORVASHARE *pShare, char *szOut, size_t cbOut)
{
    ORVASHAREENCARG arg;
    memset(&arg, 0, sizeof(arg));
    snprintf(arg.szName, sizeof(arg.szName), "%s", pShare->szName);
    arg.pShare = pShare;
    if (ORVAShareEncryptionAction(ORVA_SHARE_ENC_PATH, &arg) != 0) {
        ORVA_LOG("get encpath [%s] failed.", pShare->szName);
        return -1;
    }
    snprintf(szOut, cbOut, "%s", arg.szEncPath);
    return 0;
}
