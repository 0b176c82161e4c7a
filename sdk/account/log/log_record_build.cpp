/*
 * Builds a log record under the name ORVALogUserName gives for this process, leaving the rest to
 * ORVALogRecordBuildNamed.
 */
#include "orva/log.h"
#include "orva/log_user.h"

extern "C" size_t ORVALogRecordBuild(unsigned char **ppRecord, int level, uint32_t eventId, const char *szArg1,
                                     const char *szArg2, const char *szArg3, const char *szArg4)
{
    return ORVALogRecordBuildNamed(ppRecord, ORVALogUserName(), level, eventId, szArg1, szArg2, szArg3, szArg4);
}
