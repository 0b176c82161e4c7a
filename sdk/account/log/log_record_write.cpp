/*
 * Writes a log record to szPath under the name from ORVALogUserName, passing
 * ORVALogRecordWriteNamed's result back unchanged.
 */
#include "orva/log.h"
#include "orva/log_user.h"

extern "C" int ORVALogRecordWrite(const char *szPath, int level, uint32_t eventId, const char *szArg1,
                                  const char *szArg2, const char *szArg3, const char *szArg4)
{
    return ORVALogRecordWriteNamed(ORVALogUserName(), szPath, level, eventId, szArg1, szArg2, szArg3, szArg4);
}
