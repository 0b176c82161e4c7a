// The configuration table: each change with the build that introduced it and
// the boot event at which it runs, in the order the changes must be made.
// Only rows whose steps are built are listed; the order is that of the full
// table, so a row added later goes where the full table has it.
#include "novator/updt.h"

extern "C" const CONFIGUPDATE gConfigUpdateTable[] = {
    {552, UpdateRsyncdSecrets, UPDT_EVENT_BEFORE_SERVICE_START},
    {681, UpdateLocalbkp, UPDT_EVENT_BEFORE_SERVICE_START},
    {1320, UpgradePHPUserSetting, UPDT_EVENT_BEFORE_SERVICE_START},
    {1403, UpdatePHPUserSettingDisplayErrors, UPDT_EVENT_BEFORE_SERVICE_START},
    {1521, UpdateAddNewPathToOpenBaseDir, UPDT_EVENT_BEFORE_SERVICE_START},
    {1540, UpdateForceEnablePdoPgsql, UPDT_EVENT_BEFORE_SERVICE_START},
    {1565, UpdatePHPUserSettingSafeModeExecDir, UPDT_EVENT_BEFORE_SERVICE_START},
    {1806, UpdateAddEtcDefToOpenBaseDir, UPDT_EVENT_BEFORE_SERVICE_START},
    {1806, UpdateForceEnableMbstring, UPDT_EVENT_BEFORE_SERVICE_START},
    {1593, UpdateUsrOrvaEtcPreference, UPDT_EVENT_BEFORE_SERVICE_START},
    {807, UpgradeCodePage, UPDT_EVENT_BEFORE_SERVICE_START},
    {1598, UpgradeNetBackupDataFormat, UPDT_EVENT_BEFORE_SERVICE_START},
    {702, UpdatePhotoEadirPrivilege, UPDT_EVENT_BEFORE_SERVICE_START},
    {0, UpdateUnlinkOldPHPConf, UPDT_EVENT_BEFORE_SERVICE_START},
    {902, UpdateRemoveMailTestKey, UPDT_EVENT_BEFORE_SERVICE_START},
    {1073, UpdateRemoveShadowWorldRead, UPDT_EVENT_BEFORE_SERVICE_START},
    {1074, UpdateAddRunTelnetInOrvainfo, UPDT_EVENT_BEFORE_SERVICE_START},
    {1100, UpdateAddRsyncCharSetInfo, UPDT_EVENT_BEFORE_SERVICE_START},
    {1312, UpgradeEA, UPDT_EVENT_BEFORE_SERVICE_START},
    {1237, UpdateNetBkp, UPDT_EVENT_BEFORE_SERVICE_START},
    {1565, UpdateNetbkpConfigServerName, UPDT_EVENT_BEFORE_SERVICE_START},
    {1239, UpdateEmptyStep, UPDT_EVENT_BEFORE_SERVICE_START},
    {1835, UpdateForceEnableCurl, UPDT_EVENT_BEFORE_SERVICE_START},
    {1918, UpdateEncryptConfPasswords, UPDT_EVENT_BEFORE_SERVICE_START},
    {2134, UpdateDisableZendGuardLoader, UPDT_EVENT_BEFORE_SERVICE_START},
    {2150, UpdateDisableIntl, UPDT_EVENT_BEFORE_SERVICE_START},
    {2173, UpdateBkpSharesToFolders, UPDT_EVENT_BEFORE_SERVICE_START},
    {2178, UpdateEventPassCrypted, UPDT_EVENT_BEFORE_SERVICE_START},
    {2205, UpdateReEncryptEventPass, UPDT_EVENT_BEFORE_SERVICE_START},
    {2205, UpdateReEncryptSmsPass, UPDT_EVENT_BEFORE_SERVICE_START},
    {0, nullptr, UPDT_EVENT_ALL},
};
