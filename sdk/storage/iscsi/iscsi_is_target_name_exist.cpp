/*
 * Returns how many targets bear a name, or -1 on failure, by loading the configuration with a name
 * filter.
 */
#include <string.h>

#include "iscsi_internal.h"
#include "orva/errcheck.h"

extern "C" int ORVAISCSIIsTargetNameExist(const char *szName)
{
    if (szName == nullptr) {
        ORVA_LOG("Bad parameters");
        return -1;
    }
    ISCSI_FILTER filter;
    memset(&filter, 0, sizeof(filter));
    filter.flags = ISCSI_FILTER_LOAD_TARGET | ISCSI_FILTER_TARGET_NAME;
    filter.szTargetName = szName;
    ISCSI_TARGET conf;
    memset(&conf, 0, sizeof(conf));
    if (ORVAISCSIConfGet(&filter, &conf) != 0) {
        ORVA_LOG("Failed to get config");
        return -1;
    }
    // The count is taken out before the configuration is freed.
    int n = conf.nTarget;
    ORVAISCSIConfFree(&conf);
    return n;
}
