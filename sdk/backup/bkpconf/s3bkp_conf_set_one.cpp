/*
 * Saves an S3 backup job by turning the record into key and value pairs and handing them to
 * BkpIConfWrite. Numbers are formatted into heap strings first, and the pair table is built only
 * once they have all succeeded. The table borrows its strings from the record and from those
 * numbers.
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

extern "C" int ORVANetBkpS3ConfSetOne(const char *szOldName, const ORVANETBKPS3CONF *p)
{
    ORVA_CHECK_ARG_QUIET(p != nullptr && p->szName != nullptr && p->szName[0] != '\0', -1);
    char *szStatus = BkpIFormatInt(p->lastStatus);
    char *szSsh = BkpIFormatInt(p->ssh);
    char *szIncr = BkpIFormatInt(p->incrBkp);
    char *szRrs = BkpIFormatInt(p->rrs);
    char *szVersion = BkpIFormatInt(p->maxConfVersion);
    // Frees the numbers at every return, including the early ones where some are null, and at the
    // end only after BkpIConfWrite has used them.
    orva::ScopeExit freeNumbers([&] {
        for (char *sz : {szStatus, szSsh, szIncr, szRrs, szVersion}) {
            free(sz);
        }
    });
    if (szStatus == nullptr || szSsh == nullptr || szIncr == nullptr || szRrs == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    if (szVersion == nullptr) {
        BKP_LOG(BKP_LOG_S3, "Failed to allocate memory for maxConfVersion string.");
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    // The secret key goes back in its stored form.
    const BkpIPair rgPairs[] = {
        {"accesskey", Text(p->szAccessKey)},   {"secretkey", Text(p->szSecretKey)}, {"bucket_name", Text(p->szBucket)},
        {"last_bkp_time", Text(p->szLastTime)}, {"bkp_folders", Text(p->szFolders)}, {"bkp_apps", Text(p->szApps)},
        {"last_bkp_status", szStatus},          {"ssh", szSsh},                      {"incrbkp", szIncr},
        {"RRS", szRrs},                         {"maxConfVersion", szVersion},
    };
    // The third member is false here, while the local and network savers pass true; keep this
    // difference when copying code between them.
    const BkpIWrite write = {ORVA_S3BKP_JOB_CONF, BKP_LOG_S3, false, szOldName, p->szName, rgPairs,
                             sizeof(rgPairs) / sizeof(rgPairs[0])};
    return BkpIConfWrite(&write);
}
