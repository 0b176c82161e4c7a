// The migration table, walked only for a configuration upgrade started from
// the command line. None of its steps is built yet.
#include "novator/updt.h"

extern "C" const CONFIGUPDATE gMigrationUpdateTable[] = {
    {0, nullptr, UPDT_EVENT_ALL},
};
