/*
 * Builds a network backup job record from the job's name and the hash of its stored keys, using
 * defaults for missing keys. The host text comes first, since it serves as default destination
 * directory and as the stem of the default task id. The second password is kept both as stored and
 * decoded, so that ORVANetBkpConfSetOne can write back the stored form. One check after the
 * filling catches any string that came out null, and the record is then freed as a whole.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "bkpconf_internal.h"
#include "orva/errcheck.h"

extern "C" ORVANETBKPCONF *ORVANetBkpConfAlloc(const char *szName, const OLIBSZHASH *pshHash)
{
    ORVA_CHECK_ARG_QUIET(szName != nullptr && szName[0] != '\0' && pshHash != nullptr, nullptr);
    char szHostMac[ORVA_BKP_HOSTMAC_SIZE] = "";
    if (ORVABkpCreateHostMac(szHostMac, sizeof(szHostMac)) != 0) {
        BKP_LOG(BKP_LOG_NET, "ORVABkpCreateHostMac() failed.");
        return nullptr;
    }
    ORVANETBKPCONF *p = static_cast<ORVANETBKPCONF *>(calloc(1, sizeof(ORVANETBKPCONF)));
    if (p == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    p->szName = strdup(szName);
    p->szServer = BkpIDupValue(pshHash, "bkp_server", "");
    p->szServerIP = BkpIDupValue(pshHash, "bkp_ip", "");
    p->szUser = BkpIDupValue(pshHash, "bkp_auth_user", "");
    p->szPass = BkpIDupValue(pshHash, "server_pass", "");
    p->szLastTime = BkpIDupValue(pshHash, "last_bkp_time", "");
    p->szModule = BkpIDupValue(pshHash, "bkp_module", "");
    p->szPass2 = BkpIDupValue(pshHash, "server_pass2", "");
    // Must follow the copy of server_pass2, which it decodes. A null from NetBkpIPassDecode makes
    // the whole call fail at the check below.
    p->szPass2Plain = p->szPass2 != nullptr ? NetBkpIPassDecode(p->szPass2) : nullptr;
    p->szFolders = BkpIDupValue(pshHash, "bkp_folders", "");
    p->szApps = BkpIDupValue(pshHash, "bkp_apps", "");

    p->maxConfVersion = BkpIIntValue(pshHash, "maxConfVersion", 1);
    const char *szLimit = OLIBCSzHashGetValue(pshHash, "bandwidthlimit");
    // A limit that is missing, empty or "0" leaves both members at the 0 that calloc gave them;
    // "512" switches the limit on and is read as its value.
    if (szLimit != nullptr && szLimit[0] != '\0' && strcmp(szLimit, "0") != 0) {
        p->bandwidthLimitOn = 1;
        p->bandwidthLimit = BkpIIntValue(pshHash, "bandwidthlimit", 0);
    }
    p->serverType = BkpIIntValue(pshHash, "server_type", 1);
    // The default -1 keeps a job without a stored status apart from one whose status is 0.
    p->lastStatus = BkpIIntValue(pshHash, "last_bkp_status", -1);
    p->ssh = BkpIIntValue(pshHash, "ssh", 0);
    // Written as data_compression; jobs of older writers hold compression.
    p->compression = OLIBCSzHashGetValue(pshHash, "data_compression") != nullptr
                         ? BkpIIntValue(pshHash, "data_compression", 0)
                         : BkpIIntValue(pshHash, "compression", 0);
    p->blockBkp = BkpIIntValue(pshHash, "blockbkp", 0);
    p->incrBkp = BkpIIntValue(pshHash, "incrbkp", 0);
    // A missing data_version counts as ORVA_NETBKP_DATA_V1.
    p->dataVersion = NetBkpIDataVersionGet(OLIBCSzHashGetValue(pshHash, "data_version"));
    p->metadataBkp = BkpIIntValue(pshHash, "metadatabkp", 1);
    p->eaBkp = BkpIIntValue(pshHash, "orvaeabkp", 1);
    p->szLastUser = BkpIDupValue(pshHash, "last_bkp_user", "");

    char szTaskId[81];
    // For a host text of "abc" the default task id is "abc_0", while the default directory below
    // is "abc" itself.
    snprintf(szTaskId, sizeof(szTaskId), "%s_%d", szHostMac, 0);
    p->szTaskId = BkpIDupValue(pshHash, "task_id", szTaskId);
    p->szDestDir = BkpIDupValue(pshHash, "dest_directory", szHostMac);

    if (p->szName == nullptr || p->szServer == nullptr || p->szServerIP == nullptr || p->szUser == nullptr ||
        p->szPass == nullptr || p->szLastTime == nullptr || p->szModule == nullptr || p->szPass2 == nullptr ||
        p->szPass2Plain == nullptr || p->szFolders == nullptr || p->szApps == nullptr || p->szLastUser == nullptr ||
        p->szTaskId == nullptr || p->szDestDir == nullptr) {
        // Some members may be null here; the others are released along with the record.
        ORVANetBkpConfFree(p);
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    return p;
}
