// The migration table, walked only for a configuration upgrade started from
// the command line: what the new model cannot use of an old system's.
#include "novator/steps.h"
#include "novator/updt.h"

extern "C" const CONFIGUPDATE gMigrationUpdateTable[] = {
    {0, MigrateSetConfigureToNo, UPDT_EVENT_BEFORE_SPACE_ASSEMBLE},
    {0, MigrateCheckOrvaLog, UPDT_EVENT_BEFORE_SERVICE_START},
    {0, MigrateCheckInfoMaxLanPort, UPDT_EVENT_BEFORE_NETWORK_START},
    {0, MigrateCheckDomainConf, UPDT_EVENT_BEFORE_SPACE_ASSEMBLE},
    {0, MigrateRemoveWifiConf, UPDT_EVENT_BEFORE_NETWORK_START},
    {0, nullptr, UPDT_EVENT_ALL},
};
