/*
 * Maps info, warning and error to the syslog severities 6, 4 and 3; other levels give -1.
 */
#include "orva/log.h"

extern "C" int ORVALogLevelToPriority(int level)
{
    switch (level) {
    case ORVA_LOG_LEVEL_INFO:
        return 6;
    case ORVA_LOG_LEVEL_WARN:
        return 4;
    case ORVA_LOG_LEVEL_ERROR:
        return 3;
    default:
        return -1;
    }
}
