#include <syslog.h>

#include "migration_internal.h"
#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/errcheck.h"

// Event logs are records of the old system's byte order and alignment: kept
// only when the new system reads them the same way.
extern "C" int MigrateCheckOrvaLog(void)
{
    const int endian = IsSameEndian();
    const int align = IsSameMaxAlign();
    if (endian == 1 && align == 1) {
        ORVA_LOG("[%s] Endian and Alignment of platforms are the same !! Preserve old syslog file.",
                 "MigrateCheckOrvaLog");
        return 0;
    }
    ORVA_LOG("[%s] Endian or Alignment of platforms are not the same !! Clean old syslog file (endian: %d, align: %d).",
             "MigrateCheckOrvaLog", endian, align);
    MigrateCleanOldLogs();
    return 0;
}
