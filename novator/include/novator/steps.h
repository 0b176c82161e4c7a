/* The configuration steps: every row of the configuration and migration
 * tables, negative on failure. Only the two tables and the tests call
 * them. */
#ifndef NOVATOR_STEPS_H
#define NOVATOR_STEPS_H

#ifdef __cplusplus
extern "C" {
#endif

/* ---- the step that does nothing ---- */
int UpdateEmptyStep(void);

/* ---- accounts, groups and their files ---- */
int RemoveDocbayPriv(void);
int UpdateAddAdminGroup(void);
int UpdateAddAdminUsersToSmbConf(void);
int UpdateCreatePostbayUsers(void);
int UpdateOrvaUserAppPrivilegeInit(void);
int UpdatePasswdUserHomePathSet(void);
int UpdateRenewUidGid(void);
int UpdateSmbpasswdRemoveSystemUsers(void);
int UpdateSmmspGroup(void);
int UpdateUserConfInit(void);

/* ---- the database ---- */
int UpdateBackupPgSqlDB(void);
int UpdateDropMediaDB(void);
int UpdateMovePgSQL(void);
int UpdateSqueezeCenter(void);

/* ---- network, FTP, time and services ---- */
int UpdateConvertFTPBlockIP(void);
int UpdateConvertFTPWriteOnly(void);
int UpdateDDNSHeartbeat(void);
int UpdateFirewallConf(void);
int UpdateFirewallPPPoEConf(void);
int UpdateFTPPassivePortRange(void);
int UpdateIPsdenyforIPv6(void);
int UpdateMoveDomainDNS(void);
int UpdateMTUKey(void);
int UpgradeBondMTUKey(void);
int UpdateNtpClientServerKeys(void);
int UpdateNtpConfLocalClock(void);
int UpdateNTPServer(void);
int UpdateNtpToNtpd(void);
int UpdateTimezoneName(void);
int UpdateZoneInfo(void);
int UpdateUPnPRouterConf(void);
int UpdateRemoveALB(void);
int UpdateSnmpdConf(void);

/* ---- backup jobs and stored secrets ---- */
int UpdateAddRsyncCharSetInfo(void);
int UpdateBkpSharesToFolders(void);
int UpdateEncryptConfPasswords(void);
int UpdateEventPassCrypted(void);
int UpdateLocalbkp(void);
int UpdateNetBkp(void);
int UpdateNetbkpConfigServerName(void);
int UpdateReEncryptEventPass(void);
int UpdateReEncryptSmsPass(void);
int UpdateRsyncdSecrets(void);
int UpgradeNetBackupDataFormat(void);

/* ---- system settings, schedules and iSCSI ---- */
int UpdateAddRunTelnetInOrvainfo(void);
int UpdateAutoUpdateSchedule(void);
int UpdateBackupOldMailConf(void);
int UpdateCrondConf(void);
int UpdateDefaultFanSpeedType(void);
int UpdateDelR2REntryFromCrontab(void);
int UpdateGenerateNewThumbnails(void);
int UpdatePhotoEadirPrivilege(void);
int UpdateRecycleBinConf(void);
int UpdateRemoveMailTestKey(void);
int UpdateRemovePackageRcScripts(void);
int UpdateRemoveShadowWorldRead(void);
int UpdateUnlinkManUtil(void);
int UpgradeCodePage(void);
int UpgradeEA(void);
int UpdateSchedPowerConfig(void);
int UpdateMigrateISCSIConf(void);

/* ---- web server, application ports and PHP ---- */
int UpdateApacheAltPortConf(void);
int UpdateHttpsSetting(void);
int UpdateSSLInterCert(void);
int UpdateWebAppExtraPorts(void);
int UpdateAddEtcDefToOpenBaseDir(void);
int UpdateAddNewPathToOpenBaseDir(void);
int UpdateDisableIntl(void);
int UpdateDisableZendGuardLoader(void);
int UpdateForceEnableCurl(void);
int UpdateForceEnableMbstring(void);
int UpdateForceEnablePdoPgsql(void);
int UpdatePHPUserSettingDisplayErrors(void);
int UpdatePHPUserSettingSafeModeExecDir(void);
int UpdateUnlinkOldPHPConf(void);
int UpdateUsrOrvaEtcPreference(void);
int UpgradePHPUserSetting(void);

/* ---- migration (the second table, run only from the command line) ---- */
int MigrateCheckDomainConf(void);
int MigrateCheckInfoMaxLanPort(void);
int MigrateCheckOrvaLog(void);
int MigrateRemoveWifiConf(void);
int MigrateSetConfigureToNo(void);

#ifdef __cplusplus
}
#endif

#endif
