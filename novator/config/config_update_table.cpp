// The configuration table: each change with the build that introduced it and
// the boot event at which it runs, in the order the changes must be made.
// Only rows whose steps are built are listed; the order is that of the full
// table, so a row added later goes where the full table has it.
#include "novator/updt.h"

extern "C" const CONFIGUPDATE gConfigUpdateTable[] = {
    {659, UpdateFTPPassivePortRange, UPDT_EVENT_BEFORE_SERVICE_START},
    {1320, UpgradePHPUserSetting, UPDT_EVENT_BEFORE_SERVICE_START},
    {1403, UpdatePHPUserSettingDisplayErrors, UPDT_EVENT_BEFORE_SERVICE_START},
    {1521, UpdateAddNewPathToOpenBaseDir, UPDT_EVENT_BEFORE_SERVICE_START},
    {1540, UpdateForceEnablePdoPgsql, UPDT_EVENT_BEFORE_SERVICE_START},
    {1565, UpdatePHPUserSettingSafeModeExecDir, UPDT_EVENT_BEFORE_SERVICE_START},
    {1806, UpdateAddEtcDefToOpenBaseDir, UPDT_EVENT_BEFORE_SERVICE_START},
    {1806, UpdateForceEnableMbstring, UPDT_EVENT_BEFORE_SERVICE_START},
    {1568, UpdateNTPServer, UPDT_EVENT_BEFORE_SERVICE_START},
    {1593, UpdateUsrOrvaEtcPreference, UPDT_EVENT_BEFORE_SERVICE_START},
    {807, UpgradeCodePage, UPDT_EVENT_BEFORE_SERVICE_START},
    {702, UpdatePhotoEadirPrivilege, UPDT_EVENT_BEFORE_SERVICE_START},
    {1525, UpdateFirewallConf, UPDT_EVENT_BEFORE_SERVICE_START},
    {0, UpdateUnlinkOldPHPConf, UPDT_EVENT_BEFORE_SERVICE_START},
    {0, UpdateZoneInfo, UPDT_EVENT_BEFORE_SERVICE_START},
    {547, UpdateMTUKey, UPDT_EVENT_BEFORE_NETWORK_START},
    {865, UpgradeBondMTUKey, UPDT_EVENT_BEFORE_NETWORK_START},
    {867, UpdateConvertFTPWriteOnly, UPDT_EVENT_BEFORE_SERVICE_START},
    {886, UpdateRemoveALB, UPDT_EVENT_BEFORE_SERVICE_START},
    {902, UpdateRemoveMailTestKey, UPDT_EVENT_BEFORE_SERVICE_START},
    {1073, UpdateRemoveShadowWorldRead, UPDT_EVENT_BEFORE_SERVICE_START},
    {1074, UpdateAddRunTelnetInOrvainfo, UPDT_EVENT_BEFORE_SERVICE_START},
    {1312, UpgradeEA, UPDT_EVENT_BEFORE_SERVICE_START},
    {1239, UpdateEmptyStep, UPDT_EVENT_BEFORE_SERVICE_START},
    {1835, UpdateForceEnableCurl, UPDT_EVENT_BEFORE_SERVICE_START},
    {1891, UpdateFirewallPPPoEConf, UPDT_EVENT_BEFORE_SERVICE_START},
    {1911, UpdateTimezoneName, UPDT_EVENT_BEFORE_SERVICE_START},
    {2134, UpdateDisableZendGuardLoader, UPDT_EVENT_BEFORE_SERVICE_START},
    {2150, UpdateDisableIntl, UPDT_EVENT_BEFORE_SERVICE_START},
    {2157, UpdateUPnPRouterConf, UPDT_EVENT_BEFORE_SERVICE_START},
    {2520, UpdateNtpToNtpd, UPDT_EVENT_BEFORE_SERVICE_START},
    {2615, UpdateNtpClientServerKeys, UPDT_EVENT_BEFORE_SERVICE_START},
    {2615, UpdateMoveDomainDNS, UPDT_EVENT_BEFORE_SERVICE_START},
    {2636, UpdateNtpConfLocalClock, UPDT_EVENT_BEFORE_SERVICE_START},
    {2636, UpdateDDNSHeartbeat, UPDT_EVENT_BEFORE_SERVICE_START},
    {0, nullptr, UPDT_EVENT_ALL},
};
