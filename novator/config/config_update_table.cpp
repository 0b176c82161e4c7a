// The configuration table: each change with the build that introduced it and
// the boot event at which it runs, in the order the changes must be made.
// Only rows whose steps are built are listed; the order is that of the full
// table, so a row added later goes where the full table has it.
#include "novator/updt.h"

extern "C" const CONFIGUPDATE gConfigUpdateTable[] = {
    {1239, UpdateEmptyStep, UPDT_EVENT_BEFORE_SERVICE_START},
    {0, nullptr, UPDT_EVENT_ALL},
};
