#include <sys/stat.h>

#include "novator/updt.h"
#include "orva/error.h"

// The log is kept across upgrades and never rotated: past 10000 bytes it
// starts again empty.
extern "C" void UPDTTrimLog(void)
{
    struct stat st;
    if (stat(UPDT_LOG_FILE, &st) == 0 && static_cast<int64_t>(st.st_size) > 10000) {
        OLIBCErrLogClear(UPDT_LOG_FILE);
    }
}
