/*
 * Saves a network backup job by collecting key and value pairs in a fixed array and handing them
 * to BkpIConfWrite. Text members come first, then the data version, then the numbers, which are
 * formatted into heap strings beforehand. The pairs only borrow their strings, so the record and
 * the formatted numbers must stay alive until the write returns.
 */
#include <stdlib.h>

#include "bkpconf_internal.h"
#include "orva/errcheck.h"

namespace {
// Turns a null member into "", so a partly filled record can still be saved.
const char *Text(const char *sz)
{
    return sz != nullptr ? sz : "";
}
}  // namespace

extern "C" int ORVANetBkpConfSetOne(const char *szOldName, const ORVANETBKPCONF *p)
{
    ORVA_CHECK_ARG_QUIET(p != nullptr && p->szName != nullptr && p->szName[0] != '\0', -1);
    // Holds 10 text pairs, at most one data_version and 8 numbers, which makes 19 of the 20 slots.
    // Enlarge it before adding more than one key, as the appends below do not check the bound.
    BkpIPair rgPairs[20];
    size_t n = 0;
    // The stored forms of the passwords go back as read; the plain one never.
    rgPairs[n++] = {"bkp_server", Text(p->szServer)};
    rgPairs[n++] = {"bkp_ip", Text(p->szServerIP)};
    rgPairs[n++] = {"bkp_auth_user", Text(p->szUser)};
    rgPairs[n++] = {"server_pass", Text(p->szPass)};
    rgPairs[n++] = {"last_bkp_time", Text(p->szLastTime)};
    rgPairs[n++] = {"bkp_module", Text(p->szModule)};
    rgPairs[n++] = {"server_pass2", Text(p->szPass2)};
    rgPairs[n++] = {"bkp_folders", Text(p->szFolders)};
    rgPairs[n++] = {"bkp_apps", Text(p->szApps)};
    rgPairs[n++] = {"last_bkp_user", Text(p->szLastUser)};
    // The version is stored as the text that NetBkpIDataVersionGet reads back, so both places must
    // change together.
    if (p->dataVersion == ORVA_NETBKP_DATA_V1) {
        rgPairs[n++] = {"data_version", "qor_3_0"};
    } else if (p->dataVersion == ORVA_NETBKP_DATA_V2) {
        rgPairs[n++] = {"data_version", "qor_3_1"};
    } else {
        // The save goes on without a data_version pair, leaving 18 pairs in the array.
        BKP_LOG(BKP_LOG_NET, "invalid data format");
    }
    char *szStatus = BkpIFormatInt(p->lastStatus);
    char *szSsh = BkpIFormatInt(p->ssh);
    char *szCompression = BkpIFormatInt(p->compression);
    char *szServerType = BkpIFormatInt(p->serverType);
    char *szBlock = BkpIFormatInt(p->blockBkp);
    char *szIncr = BkpIFormatInt(p->incrBkp);
    char *szLimit = BkpIFormatInt(p->bandwidthLimit);
    char *szVersion = BkpIFormatInt(p->maxConfVersion);
    // Placed before the null checks so that the early returns also free those numbers that were
    // formatted; free() ignores the null ones.
    orva::ScopeExit freeNumbers([&] {
        for (char *sz : {szStatus, szSsh, szCompression, szServerType, szBlock, szIncr, szLimit, szVersion}) {
            free(sz);
        }
    });
    if (szStatus == nullptr || szSsh == nullptr || szCompression == nullptr || szServerType == nullptr ||
        szBlock == nullptr || szIncr == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    if (szLimit == nullptr) {
        BKP_LOG(BKP_LOG_NET, "Failed to allocate memory for bandwidth limit string.");
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    if (szVersion == nullptr) {
        BKP_LOG(BKP_LOG_NET, "Failed to allocate memory for maxConfVersion string.");
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    rgPairs[n++] = {"last_bkp_status", szStatus};
    rgPairs[n++] = {"ssh", szSsh};
    // A value that was loaded from the older compression key is saved under this name, which
    // ORVANetBkpConfAlloc looks up first.
    rgPairs[n++] = {"data_compression", szCompression};
    rgPairs[n++] = {"server_type", szServerType};
    rgPairs[n++] = {"blockbkp", szBlock};
    rgPairs[n++] = {"incrbkp", szIncr};
    // bandwidthLimitOn has no key of its own: the next ORVANetBkpConfAlloc derives it from this
    // value, with 0 meaning off.
    rgPairs[n++] = {"bandwidthlimit", szLimit};
    rgPairs[n++] = {"maxConfVersion", szVersion};
    // Passes n, the number of slots filled, since the rest of the array is uninitialised.
    const BkpIWrite write = {ORVA_NETBKP_JOB_CONF, BKP_LOG_NET, true, szOldName, p->szName, rgPairs, n};
    return BkpIConfWrite(&write);
}
