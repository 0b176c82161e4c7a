/*
 * Defines two constant arrays of expected upgrade steps, one for configuration and one for
 * migration, that tests can compare with the program's own tables. There is no logic here: a row's
 * position is part of the data, next to its build, step name and event. The header's extern
 * declarations must be seen first, because a const array at namespace scope would otherwise be
 * local to this source and other tests could not link to it.
 */
#include "doc_tables.h"
#include "novator/steps.h"

namespace novatortest {

// Rows stand in table order, not build order: 659 comes before 552, and 1568 follows 1806, so a
// search must not stop at the first larger build. A build is no key either, as 1565 stands at both
// 9 and 46. The trailing numbers are zero-based indexes, so the last is 77 for 78 rows. When
// adding a row, raise kDocConfigRows too: an extra row does not compile, while a missing one
// leaves a zeroed last entry with a null szStep.
const DocRow kDocConfig[kDocConfigRows] = {
    {659, "UpdateFTPPassivePortRange", 4},  // 0
    {552, "UpdateRsyncdSecrets", 4},  // 1
    {555, "UpdateSmmspGroup", 4},  // 2
    {681, "UpdateLocalbkp", 4},  // 3
    {1320, "UpgradePHPUserSetting", 4},  // 4
    {1403, "UpdatePHPUserSettingDisplayErrors", 4},  // 5
    {1521, "UpdateAddNewPathToOpenBaseDir", 4},  // 6
    {1537, "UpdateHttpsSetting", 4},  // 7
    {1540, "UpdateForceEnablePdoPgsql", 4},  // 8
    {1565, "UpdatePHPUserSettingSafeModeExecDir", 4},  // 9
    {1806, "UpdateAddEtcDefToOpenBaseDir", 4},  // 10
    {1806, "UpdateForceEnableMbstring", 4},  // 11
    {1568, "UpdateNTPServer", 4},  // 12
    {1587, "UpdateDelR2REntryFromCrontab", 4},  // 13
    {1593, "UpdateUsrOrvaEtcPreference", 4},  // 14
    {807, "UpgradeCodePage", 4},  // 15
    {1598, "UpgradeNetBackupDataFormat", 4},  // 16
    {1507, "UpdateDefaultFanSpeedType", 4},  // 17
    {1523, "UpdateGenerateNewThumbnails", 4},  // 18
    {702, "UpdatePhotoEadirPrivilege", 4},  // 19
    {1499, "UpdateDropMediaDB", 4},  // 20
    {882, "UpdateBackupPgSqlDB", 4},  // 21
    {1518, "UpdateAddAdminGroup", 4},  // 22
    {1525, "UpdateFirewallConf", 4},  // 23
    {0, "UpdateUnlinkManUtil", 4},  // 24
    {0, "UpdateUnlinkOldPHPConf", 4},  // 25
    {0, "UpdateCrondConf", 4},  // 26
    {0, "UpdateZoneInfo", 4},  // 27
    {547, "UpdateMTUKey", 1},  // 28
    {770, "UpdatePasswdUserHomePathSet", 4},  // 29
    {770, "UpdateUserConfInit", 4},  // 30
    {1527, "UpdateOrvaUserAppPrivilegeInit", 4},  // 31
    {2004, "RemoveDocbayPriv", 4},  // 32
    {775, "UpdateCreatePostbayUsers", 4},  // 33
    {865, "UpgradeBondMTUKey", 1},  // 34
    {867, "UpdateConvertFTPWriteOnly", 4},  // 35
    {886, "UpdateRemoveALB", 4},  // 36
    {886, "UpdateConvertFTPBlockIP", 4},  // 37
    {887, "UpdateSqueezeCenter", 4},  // 38
    {902, "UpdateRemoveMailTestKey", 4},  // 39
    {1073, "UpdateRemoveShadowWorldRead", 4},  // 40
    {1074, "UpdateAddRunTelnetInOrvainfo", 4},  // 41
    {1100, "UpdateAddRsyncCharSetInfo", 4},  // 42
    {1213, "UpdateIPsdenyforIPv6", 4},  // 43
    {1312, "UpgradeEA", 4},  // 44
    {1237, "UpdateNetBkp", 4},  // 45
    {1565, "UpdateNetbkpConfigServerName", 4},  // 46
    {1233, "UpdateMovePgSQL", 4},  // 47
    {1239, "UpdateEmptyStep", 4},  // 48
    {1244, "UpdateMigrateISCSIConf", 4},  // 49
    {1311, "UpdateSchedPowerConfig", 3},  // 50
    {1835, "UpdateForceEnableCurl", 4},  // 51
    {1891, "UpdateFirewallPPPoEConf", 4},  // 52
    {1869, "UpdateRenewUidGid", 4},  // 53
    {1911, "UpdateTimezoneName", 4},  // 54
    {1918, "UpdateEncryptConfPasswords", 4},  // 55
    {2123, "UpdateWebAppExtraPorts", 4},  // 56
    {2134, "UpdateDisableZendGuardLoader", 4},  // 57
    {2140, "UpdateAddAdminUsersToSmbConf", 4},  // 58
    {2150, "UpdateDisableIntl", 4},  // 59
    {2156, "UpdateAutoUpdateSchedule", 4},  // 60
    {2157, "UpdateUPnPRouterConf", 4},  // 61
    {2170, "UpdateSSLInterCert", 4},  // 62
    {2173, "UpdateBkpSharesToFolders", 4},  // 63
    {2177, "UpdateApacheAltPortConf", 4},  // 64
    {2178, "UpdateEventPassCrypted", 4},  // 65
    {2198, "UpdateSmbpasswdRemoveSystemUsers", 4},  // 66
    {2201, "UpdateRemovePackageRcScripts", 4},  // 67
    {2205, "UpdateReEncryptEventPass", 4},  // 68
    {2205, "UpdateReEncryptSmsPass", 4},  // 69
    {2520, "UpdateNtpToNtpd", 4},  // 70
    {2532, "UpdateSnmpdConf", 4},  // 71
    {2534, "UpdateRecycleBinConf", 4},  // 72
    {2558, "UpdateBackupOldMailConf", 4},  // 73
    {2615, "UpdateNtpClientServerKeys", 4},  // 74
    {2615, "UpdateMoveDomainDNS", 4},  // 75
    {2636, "UpdateNtpConfLocalClock", 4},  // 76
    {2636, "UpdateDDNSHeartbeat", 4},  // 77
};
// Every build here is 0, so only position, name and event tell the rows apart. Events are not
// grouped: event 1 is at indexes 2 and 4, event 2 at 0 and 3. The bound works as above, with
// kDocMigrationRows as the count to keep in step.
const DocRow kDocMigration[kDocMigrationRows] = {
    {0, "MigrateSetConfigureToNo", 2},  // 0
    {0, "MigrateCheckOrvaLog", 4},  // 1
    {0, "MigrateCheckInfoMaxLanPort", 1},  // 2
    {0, "MigrateCheckDomainConf", 2},  // 3
    {0, "MigrateRemoveWifiConf", 1},  // 4
};

}  // namespace novatortest
