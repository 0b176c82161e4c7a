/*
 * Deletes the event-log files class by class; a class whose path cannot be found is logged and
 * skipped, and the rest still go.
 */
#include <syslog.h>
#include <unistd.h>

#include <initializer_list>

#include "migration_internal.h"
#include "novator/updt.h"
#include "orva/errcheck.h"
#include "orva/log.h"

// Class 4 keeps no file of its own.
extern "C" void MigrateCleanOldLogs(void)
{
    for (const int logClass : {1, 2, 3, 5, 6, 8, 7}) {
        char szPath[64] = "";
        if (ORVALogFilePathGet(logClass, szPath, sizeof(szPath)) != 0) {
            ORVA_LOG("failed to found file path for [%d] ", logClass);
            continue;
        }
        // The result is ignored, so an absent file does not matter; the log line records the
        // attempt.
        unlink(szPath);
        ORVA_LOG("unlink [%s]", szPath);
    }
}
