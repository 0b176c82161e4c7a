/*
 * Adds the common fields of a push request to the caller's hash: time, targets, category, token
 * and build number. It stops at the first failure with -1, and the fields set before it stay in
 * the hash.
 */
#include <time.h>

#include "orva/base.h"
#include "orva/errcheck.h"
#include "pushservice_internal.h"

using namespace orva::push;

extern "C" int AddParamToHash(OLIBSZHASH **ppshRequest, const char *szCategory, const char *szTargets)
{
    if (ppshRequest == nullptr || szCategory == nullptr || szTargets == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    // The "+" of the zone becomes "%2B" through the form encoding.
    char szTime[32] = "";
    time_t now = time(nullptr);
    struct tm tmNow;
    // strftime returns 0 when the text does not fit, so a long %X form in some locale fails here
    // instead of sending a cut time.
    if (localtime_r(&now, &tmNow) == nullptr || strftime(szTime, sizeof(szTime), "%Y-%m-%d %X %z", &tmNow) == 0 ||
        OLIBCSzHashSetValue(ppshRequest, "local_time", szTime) < 0) {
        ORVA_LOG("Cant set local_time");
        return -1;
    }
    if (OLIBCSzHashSetValue(ppshRequest, "target_filter", szTargets) < 0) {
        ORVA_LOG("Cant set target_filter");
        return -1;
    }
    if (OLIBCSzHashSetValue(ppshRequest, "event_category", szCategory) < 0) {
        ORVA_LOG("Cant set event_category");
        return -1;
    }
    // The null key asks for the token alone, without the serial number.
    if (TokenSet(ppshRequest, nullptr) != 0) {
        ORVA_LOG("Failed to set vkr token.");
        return -1;
    }
    char szBuild[16];
    if (ConfGet(kVersion, "buildnumber", szBuild, sizeof(szBuild)) != 1 ||
        OLIBCSzHashSetValue(ppshRequest, "vkr_version", szBuild) < 0) {
        ORVA_LOG("Cant get build version");
        return -1;
    }
    return 0;
}
