/*
 * Saves a local backup job by turning the record into key and value pairs and handing them to
 * BkpIConfWrite. Numbers are first formatted into heap strings, which the pairs only point to. The
 * record itself is not changed.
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

extern "C" int ORVALocalBkpConfSetOne(const char *szOldName, const ORVALOCALBKPCONF *p)
{
    ORVA_CHECK_ARG_QUIET(p != nullptr && p->szName != nullptr && p->szName[0] != '\0', -1);
    char *szIncr = BkpIFormatInt(p->incrBkp);
    char *szVersion = BkpIFormatInt(p->maxConfVersion);
    // Runs at every return below, and so only after BkpIConfWrite is done with the pairs that
    // borrow these two strings.
    orva::ScopeExit freeNumbers([&] {
        free(szIncr);
        free(szVersion);
    });
    if (szIncr == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    if (szVersion == nullptr) {
        BKP_LOG(BKP_LOG_LOCAL, "Failed to allocate memory for maxConfVersion string.");
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    // A destType outside 0 to 4, such as the -1 of an unknown type, is stored as ""; 2 is stored
    // as "esata".
    const char *szType = p->destType >= 0 && p->destType <= 4 ? g_rgszLocalBkpDestType[p->destType] : "";
    const BkpIPair rgPairs[] = {
        {"dest_type", szType},
        {"dest_share", Text(p->szDestShare)},
        {"bkp_folders", Text(p->szFolders)},
        {"bkp_apps", Text(p->szApps)},
        {"last_bkp_time", Text(p->szLastTime)},
        {"last_bkp_result", Text(p->szLastResult)},
        {"dest_id", Text(p->szDestId)},
        {"incrbkp", szIncr},
        {"maxConfVersion", szVersion},
    };
    const BkpIWrite write = {ORVA_LOCALBKP_JOB_CONF, BKP_LOG_LOCAL, true, szOldName, p->szName, rgPairs,
                             sizeof(rgPairs) / sizeof(rgPairs[0])};
    return BkpIConfWrite(&write);
}
