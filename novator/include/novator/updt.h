/* The upgrade tool: its process-wide state and the stages of an upgrade run. */
#ifndef NOVATOR_UPDT_H
#define NOVATOR_UPDT_H

#include <stddef.h>
#include <stdint.h>
#include <sys/ioctl.h>

#include "orva/mtd.h"
#include "orva/power.h"

#ifdef __cplusplus
extern "C" {
#endif

#define UPDT_LOG_FILE      "/var/log/orvaupdate.log"
#define UPDT_PROGRESS_FILE "/tmp/update.progress"
#define UPDT_MESSAGE_FILE  "/tmp/update.message"
#define UPDT_MESSAGE_KEY   "extramsg"
#define UPDT_BACKUP_DIR    "b@ckup"

/* One partition of the flash layout and what the run does with it. */
typedef struct {
    const char *part;     /* partition name in the flash directory */
    const char *file;     /* image file, relative to the upgrade directory */
    uint32_t start;       /* flash base in bytes */
    uint32_t datalen;     /* bytes of the image to write */
    uint32_t size;        /* bytes of the partition */
    int32_t balance;      /* spare erase blocks; negative when the image does not fit */
    int32_t moved;        /* erase blocks gained (+) or given away (-) by the size adjustment */
    int32_t fneedupdate;  /* 1: rewrite the partition */
} PATCHINFO;

/* Name-to-device row of the layout in use. */
typedef struct {
    const char *szName;
    const char *szDevice;
} UPDTPARTDEV;

#define UPDT_MAX_PATCHINFO 8

/* ---- process-wide state, set up by main and read by the stages ---- */
extern char gszVolume[32];
extern char gszUpdDir[256];
extern int gfGroup;
extern int gfNetInstall;
extern int gfJunior;
extern char gszDevMtdPartition[16];
/* The layout in use, each followed by its end row (all zero, or two nulls). */
extern PATCHINFO gPatchInfo[UPDT_MAX_PATCHINFO + 1];
extern int gnPatchInfo;
extern UPDTPARTDEV gPartDev[UPDT_MAX_PATCHINFO + 1];
/* Erase-block size of the flash, learnt by UPDTInitPatchInfo. */
extern uint32_t gEraseBlockSize;

/* ---- layout templates, each ended by its end row ---- */
#define UPDT_NORMAL_LAYOUT_COUNT 8
#define UPDT_JUNIOR_LAYOUT_COUNT 6
extern const PATCHINFO gPatchInfoNormal[UPDT_NORMAL_LAYOUT_COUNT + 1];
extern const UPDTPARTDEV gPartDevNormal[UPDT_NORMAL_LAYOUT_COUNT + 1];
extern const PATCHINFO gPatchInfoJunior[UPDT_JUNIOR_LAYOUT_COUNT + 1];
extern const UPDTPARTDEV gPartDevJunior[UPDT_JUNIOR_LAYOUT_COUNT + 1];

/* ---- upgrade log, progress and message files ---- */
void UPDTWriteLog(const char *szText);
void UPDTTrimLog(void);
/* 0 written; -1 not opened nor created (also a link or a file not the
 * caller's own at the path: OLIBCFileOwnOpen); -2 lock not obtained; -3
 * write failed. */
int UPDTWriteFileLocked(const char *szPath, const char *szText, int fRetry);
int UPDTSetProgress(char cStage, int percent);
int UPDTSetMessage(const char *szKey, const char *szValue);

/* ---- flash layout and patch records ---- */
/* The device of a partition of the layout in use (name without regard to
 * case), or NULL. */
const char *SzUPDTGetDeviceByName(const char *szName);
/* Index of the flash-directory record of that name (without regard to
 * case), or -1. */
int GetIdxByName(const char *szName, const ORVA_FIS_RECORD *pRecords, int nRecords);
/* Sets up gPatchInfo from the flash directory and the images of the
 * upgrade directory (the working directory). 0 or -1. */
int UPDTInitPatchInfo(const ORVA_FIS_RECORD *pRecords, int nRecords);
/* Marks the entry as not to be rewritten, as its record describes it. */
void UPDTSkipPartition(PATCHINFO *pInfo, const ORVA_FIS_RECORD *pRecord);
/* Checksum and size printed by "/usr/bin/cksum" for szPath, into two
 * 16-byte buffers. 0 or -1. */
int UPDTGetChecksum(const char *szPath, char *szChecksum, char *szSize);
/* Compares "/dev/mtd<mtd>" with the entry's image padded with 0xFF to the
 * partition's size: 0 same, 1 different; -1 when the partition's checksum
 * cannot be had, the copy's exit status when the image cannot be copied. */
int UPDTCompareChecksum(const PATCHINFO *pInfo, int mtd);
int UPDTHasNegativeBalance(const PATCHINFO *pTable, int nTable);
/* 1 for the partitions that never move nor change size. */
int UPDTIsFixedPartition(const char *szName);
/* Moves erase blocks to the entries whose images do not fit, shifting and
 * marking the partitions after them. 0 or -1. */
int ErrUPDTAdjustPartitionSize(PATCHINFO *pTable, int nTable);
/* Locks (1) or unlocks every partition but the boot-loader configuration
 * and the flash directory. 0 or -1. */
int UPDTLockAll(int fLock);

/* ---- flash patch ---- */
/* Runs the package's "uboot_do_upd.sh" when there is one. 0, or the
 * negative result of the shell. */
int ORVARedBootUpdCheckAndApply(void);
/* Copies every partition of the flash directory into "b@ckup". 0 or -1. */
int UPDTBackupOldPartition(const ORVA_FIS_RECORD *pRecords, int nRecords);
/* Writes and verifies every marked partition and rewrites its directory
 * entry. 0 or -1. */
int UPDTDoPatch(const ORVA_FIS_RECORD *pRecords, int nRecords);
/* Restores every marked partition from "b@ckup" as the records describe
 * it. 0 or -1. */
int UPDTRollBack(const ORVA_FIS_RECORD *pRecords, int nRecords);
/* Copies szSrc onto the device szDst in blocks; fails unless exactly
 * cbExpected bytes were copied. 0 or -1. */
int UPDTCopyFile(const char *szSrc, const char *szDst, int64_t cbExpected, size_t cbBlock);
/* Compares the image with the start of the device. 0 or -1. */
int UPDTVerifyFile(const char *szImage, const char *szDevice, int64_t cbExpected, size_t cbBlock);

/* ---- single-device flash ("/dev/mtd0" partitioned by its driver) ----
 * The driver counts in fixed units; the partitions it makes are
 * "/dev/mtd0" ... "/dev/mtd7" in layout order, each starting where the ones
 * before it end. Its requests, served on "/dev/mtd0" (native byte order):
 *   UPDT_MSYS_GET_PARTITIONS reads UPDTMSYSPARTTABLE: each partition's size
 *     and the length of the data in it, both in bytes;
 *   UPDT_MSYS_FORMAT (descriptor open for writing) takes the flash's unit
 *     count and wipes every partition;
 *   UPDT_MSYS_PARTITION (descriptor open for writing, after a format) takes
 *     UPDTMSYSPARTUNITS, each partition's size in units, and lays the
 *     partitions out erased. */
#define UPDT_MSYS_DEVICE    "/dev/mtd0"
#define UPDT_MSYS_PARTS     8
#define UPDT_MSYS_UNIT_SIZE 16384
#define UPDT_MSYS_UNITS     967

typedef struct {
    uint32_t size;     /* bytes of the partition */
    uint32_t datalen;  /* bytes of the data in it */
} UPDTMSYSPART;

typedef struct {
    UPDTMSYSPART part[UPDT_MSYS_PARTS];
} UPDTMSYSPARTTABLE;

typedef struct {
    uint32_t units[UPDT_MSYS_PARTS];
} UPDTMSYSPARTUNITS;

#ifdef __cplusplus
static_assert(sizeof(UPDTMSYSPART) == 8 && sizeof(UPDTMSYSPARTTABLE) == 64 && sizeof(UPDTMSYSPARTUNITS) == 32,
              "driver records");
#else
_Static_assert(sizeof(UPDTMSYSPART) == 8 && sizeof(UPDTMSYSPARTTABLE) == 64 && sizeof(UPDTMSYSPARTUNITS) == 32,
               "driver records");
#endif

#define UPDT_MSYS_GET_PARTITIONS _IOR('M', 0x1a, UPDTMSYSPARTTABLE)
#define UPDT_MSYS_FORMAT         _IOW('M', 0x18, uint32_t)
#define UPDT_MSYS_PARTITION      _IOW('M', 0x19, UPDTMSYSPARTUNITS)

/* Reads the driver's partition table into UPDT_MSYS_PARTS flash-directory
 * records named after the normal layout (pRecords holds nRecords). The
 * record count, or -1. */
int UPDTMSysGetPartitionInfo(ORVA_FIS_RECORD *pRecords, int nRecords);
/* Sets up gPatchInfo as UPDTInitPatchInfo does, in the driver's units. 0 or
 * -1. */
int UPDTMSysInitPatchInfo(const ORVA_FIS_RECORD *pRecords, int nRecords);
/* Formats the flash and partitions it into nParts (exactly
 * UPDT_MSYS_PARTS) partitions of the given unit counts. 0 or -1. */
int UPDTMSysFormat(const uint32_t *pUnits, int nParts);
/* Re-partitions when an image does not fit, then copies the marked images
 * (every partition after a re-partition, from "b@ckup" when the package
 * lacks the image). 0 or -1. */
int UPDTMSysDoPatch(const ORVA_FIS_RECORD *pRecords, int nRecords);
/* Re-partitions as the records describe and copies every partition back
 * from "b@ckup". 0 or -1. */
int UPDTMSysRollBack(const ORVA_FIS_RECORD *pRecords, int nRecords);

/* ---- MTU and flash-driver buffer ---- */
/* Sets eth0 to the standard MTU when the model supports MTU settings and a
 * larger one is configured: 1 with the old value saved in szSaved, else 0. */
int UPDTResetMTU(char *szSaved, int cbSaved);
/* Sets eth0 back to szSaved: 1, or 0 on failure or for NULL. */
int UPDTRestoreMTU(const char *szSaved);
/* Reserve and release the flash driver's buffer. 0 or -1. */
int UPDTAllocMtdBuffer(void);
int UPDTFreeMtdBuffer(void);

/* ---- package analysis and disk check ---- */
/* The version of an upgrade package, from its "VERSION" file. */
typedef struct {
    char szUnique[33];
    int32_t major;
    int32_t minor;
    int32_t buildphase;
    int32_t buildnumber;
    int32_t version;             /* major * 100 + minor % 100 */
    int64_t extractsize;         /* KB */
    int64_t packageextractsize;  /* KB */
} PATCHVERSION;

/* The version of an installed system under a root path. */
typedef struct {
    char szUnique[33];
    int32_t major;
    int32_t minor;
    int32_t version;             /* major * 100 + minor % 100 */
    int32_t buildnumber;
    int32_t buildphase;
} SYSVERSION;

/* Each returns 0, or -1 with the run's exit status stored through pStatus. */
int UPDTReadPatchVersion(const char *szDir, PATCHVERSION *pVersion, int *pStatus);
int UPDTReadSystemVersion(const char *szRoot, SYSVERSION *pVersion, int *pStatus);
int UPDTCheckVersion(const SYSVERSION *pSys, const PATCHVERSION *pPatch, int fNetInstall, int fDisk, int *pStatus);
/* 0 when the model identifiers agree, else -1. */
int UPDTCheckUnique(const char *szSysUnique, const PATCHVERSION *pPatch);
int UPDTCheckSysPartitionSize(const PATCHVERSION *pPatch);
int UPDTIsSysPartitionEnough(int64_t extractsize);
int UPDTIsSysPartitionResizable(int64_t cSectorsPart1);
int CheckPackageSize(const PATCHVERSION *pPatch);
/* 0, or the exit status of the first failed check. */
int UPDTAnalyzePatch(int fNetInstall, PATCHVERSION *pPatch);
/* 1, 0 or -1 as the dotted version text a is above, equal to or below b. */
int UPDTCompareVersionString(const char *szA, const char *szB);
/* 0 when the package in szDir may go onto the disk, -1 outside a network
 * install, else the exit status of the failed step. */
int UPDTCheckDiskVersion(const char *szDir, int fNetInstall);

/* ---- package staging and migration copy ---- */
/* Moves "hda1.tgz" and "packages" of szUpdDir onto szVolume as
 * "OrvaUpgrade.tar.gz" and "OrvaUpgradePackages"; fExtract is not used.
 * 0, or -1 with the staged results removed. */
int UPDTMovePackage(const char *szUpdDir, const char *szVolume, const PATCHVERSION *pVersion, int fExtract);
/* Removes the staged results from gszVolume. */
void UPDTRemoveUpgradeFiles(void);
/* Removes "b@ckup" of gszUpdDir. */
void UPDTRemoveBackupDir(void);
/* Copies the system's patch files onto the disk's system partition. 0, or
 * the failing step's non-zero result. */
int UPDTBackupImageForMigration(void);
/* 0 when the files (names relative to the working directory) fit into the
 * free space of szDir, else -1. */
int UPDTCheckBackupSpace(int nFiles, const char (*rgszFiles)[64], const char *szDir);
/* Empties szDir, creating it with its parents. 0, or the exit status of
 * "mkdir". */
int UPDTRecreateDir(const char *szDir);
/* Copies the files into szDir, which then holds root's files not writable
 * by others. 0, the exit status of the failed copy, or -1 when szDir and
 * its files could not be made root's. */
int UPDTCopyFilesToDir(int nFiles, const char (*rgszFiles)[64], const char *szDir);
/* Mounts szDevice at szDir unless it is mounted there already. 0, or a
 * non-zero exit status. */
int UPDTMountRootPartition(const char *szDevice, const char *szDir);
/* Force-unmounts szPath: the exit status of "umount". */
int UPDTUmountPath(const char *szPath);

/* ---- configuration upgrade ---- */
/* Boot events of the configuration upgrade. */
#define UPDT_EVENT_BEFORE_NETWORK_START  1
#define UPDT_EVENT_BEFORE_SPACE_ASSEMBLE 2
#define UPDT_EVENT_BEFORE_ENVMOND_START  3
#define UPDT_EVENT_BEFORE_SERVICE_START  4
#define UPDT_EVENT_ALL                   5

/* One row of a configuration-upgrade table; a table ends at the first row
 * whose step is null. */
typedef struct {
    uint32_t build;      /* build that introduced the change; 0: any build */
    int (*step)(void);   /* the change; negative on failure */
    uint32_t event;      /* boot event at which the row runs */
} CONFIGUPDATE;

extern const CONFIGUPDATE gConfigUpdateTable[];
extern const CONFIGUPDATE gMigrationUpdateTable[];

/* Runs the rows for the event (a name) from the build read from the version
 * file on, the migration table too with fMigration set. 0 or -1. */
int UPDTConfigUpgrade(const char *szVersionFile, const char *szEvent, int fMigration);
/* Walks the configuration table, then with fMigration the migration table.
 * 0, or -1 when any row failed. */
int UPDTUpdateConfigByTable(uint32_t prevBuild, uint32_t event, int fMigration);
/* Runs the row when it applies: 0 (skipped, or run with success) or -1
 * (null row, or the step failed). */
int UPDTUpdateConfigEntry(const CONFIGUPDATE *pRow, uint32_t prevBuild, uint32_t event);

/* ---- shell runner and the step that does nothing ---- */
int UPDTExecute(const char *szCmd);
/* Runs szProg with the arguments that follow, up to a NULL, without a
 * shell, in the working directory; a failure is logged as UPDTExecute logs
 * it, with szCmdText standing for the command. 0 when it exited with 0,
 * else -1. */
int UPDTExecuteArgv(const char *szCmdText, const char *szProg, ...);
int UpdateEmptyStep(void);

/* ---- configuration steps: code pages and system settings ---- */
/* Turns the numeric code page of szKey in "/etc/orvainfo.conf" into its
 * language code; a value that already is one is kept. */
void UpgradeCodePageByKey(const char *szKey);
int UpgradeCodePage(void);
int UpdateRemoveMailTestKey(void);
int UpdateRemoveShadowWorldRead(void);
int UpdateAddRunTelnetInOrvainfo(void);
int UpdatePhotoEadirPrivilege(void);
int UpgradeEA(void);

/* ---- configuration steps: PHP settings ---- */
int UpgradePHPUserSetting(void);
int UpdatePHPUserSettingDisplayErrors(void);
int UpdateForceEnableCurl(void);
int UpdateAddNewPathToOpenBaseDir(void);
int UpdateUsrOrvaEtcPreference(void);
int UpdateAddEtcDefToOpenBaseDir(void);
int UpdatePHPUserSettingSafeModeExecDir(void);
int UpdateForceEnablePdoPgsql(void);
int UpdateForceEnableMbstring(void);
int UpdateDisableZendGuardLoader(void);
int UpdateDisableIntl(void);
int UpdateUnlinkOldPHPConf(void);

/* ---- configuration steps: network, FTP, time and services ---- */
int UpdateMTUKey(void);
int UpgradeBondMTUKey(void);
int UpdateFTPPassivePortRange(void);
int UpdateFirewallConf(void);
int UpdateFirewallPPPoEConf(void);
int UpdateMoveDomainDNS(void);
int UpdateDDNSHeartbeat(void);
int UpdateTimezoneName(void);
int UpdateNtpToNtpd(void);
int UpdateNtpClientServerKeys(void);
int UpdateNTPServer(void);
int UpdateZoneInfo(void);
int UpdateNtpConfLocalClock(void);
int UpdateUPnPRouterConf(void);
/* Turns an adaptive-load-balancing bond0 into an active-backup one: 0, or
 * -1 when the mode could not be changed. */
int UPDTRemoveALB(void);
int UpdateRemoveALB(void);
int UpdateConvertFTPWriteOnly(void);
int UpdateSnmpdConf(void);
/* The auto-block service's list of login failures. */
#define UPDT_LOGIN_FAIL_LIST "/tmp/login_fail.list"
/* Converts a deny list of 8-byte IPv4 records into 44-byte records of
 * address text: 0 (also when missing, empty or already converted) or -1
 * (also for a list that is not root's own regular file with one name
 * (OLIBCFileOwnOpen), one above 16 MiB, or one whose lock stays held past
 * the auto-block service's time-out). */
int UPDTConvertDenyFile(const char *szPath);
int UpdateIPsdenyforIPv6(void);
/* Moves the FTP deny list into the auto-block list: 0 or -1. */
int AutoBlockConvertFTPBlockIP(void);
int UpdateConvertFTPBlockIP(void);
/* ---- configuration steps: the database ---- */
int UpdateDropMediaDB(void);
int UpdateBackupPgSqlDB(void);
int UpdateSqueezeCenter(void);
int UpdateMovePgSQL(void);
/* Dumps the application databases into ".@pgsql_upgrade" of the first
 * read-write volume (a folder of root's only others cannot change; any
 * other is made anew), each dump replaced only by a complete one, then
 * starts a full re-index. */
void UPDTDumpPgSqlDB(void);
/* Drops the media server's database, then starts a full re-index. */
void UPDTDropMediaDB(void);
/* The internal volume with room for the database into szBuf: 0 (a path, or
 * nothing to do and szBuf untouched), the megabytes needed when no internal
 * volume has room, or -1. */
int UPDTFindVoltoMovePGSQL(char *szBuf, int cbBuf);
/* Copies the database whole into "<volume>/@tmp/@pgsql", renames the copy
 * to "<volume>/@database/pgsql" (replacing what stood there), renames the
 * old folder aside to "/var/database/pgsql.moved" and only then points the
 * service at the copy; the caller removes the folder aside. 0, or -1 with
 * the database in use and its link as they were. */
int UPDTMovePgSQLToVolume(const char *szVolume);
/* Restores the database saved before a reinstallation on the volume named
 * by "/.pgsql_bkp": 0, or -1 with the marker kept. */
int RenamePgSQL(void);
int UPDTPgSQLBackupExist(void);
int UPDTReadFirstLine(const char *szFile, char *szBuf, int cbBuf);
/* The volume path of a UUID from the space tool's first output line. */
int UPDTVolPathGetByUUID(const char *szUUID, char *szBuf, int cbBuf);
void UPDTTrimNewline(char *szText);

/* ---- configuration steps: backup jobs and stored secrets ---- */
/* Turns a comma-separated share list into the folder list of a backup job
 * ("/a:/b") in szFolders (cbFolders bytes, cleared by the caller; two of them
 * stay free behind the text). 0, also for an empty list (output untouched);
 * -1 for a NULL list, a size below 2, or a list that does not fit. */
int UPDTBkpSharesToFolders(const char *szShares, char *szFolders, int cbFolders);
/* Moves `bkp_shares` to `bkp_folders` in every section of one job file. */
int UpdateBkpConfShareToFolder(const char *szFile);
int UpdateBkpSharesToFolders(void);
int UpgradeNetBackupDataFormat(void);
int UpdateAddRsyncCharSetInfo(void);
/* Converts one stored password of a sectioned file from the raw scrambled
 * form to the settings-file form; a value already converted is kept. */
int StrCryptUpdateFileSecKey(const char *szFile, const char *szSec, const char *szKey);
int UpdateEncryptConfPasswords(void);
int UpdateNetbkpConfigServerName(void);
int UpdateEventPassCrypted(void);
int UpdateReEncryptEventPass(void);
int UpdateReEncryptSmsPass(void);
int UpdateRsyncdSecrets(void);
/* Re-encodes a stored secret (Base64 of the scrambled bytes) in the current
 * one-line form: 0 with *ppszOut pointing into the shared encoding buffer,
 * or -1. */
int UpdateEncryptPassCode(const char *szText, int cchText, char **ppszOut);
int UpdateNetbkpConf(void);
int UpdateS3NetbkpConf(void);
int UpdateMySQLPass(void);
int UpdateRsyncSecrets(void);
int UpdateNetBkp(void);
int UpdateLocalbkp(void);
int UpdateSmmspGroup(void);
int UpdateRenewUidGid(void);
int UpdateRenewUserUid(void);
int UpdateRenewGroupGid(void);
int UPDTOrvaUserConfInit(void);
int UpdateUserConfInit(void);
int UPDTpasswdRewrite(void);
int UpdatePasswdUserHomePathSet(void);
int UpdateCreatePostbayUsers(void);
int UpdateAddAdminGroup(void);
int UpdateOrvaUserAppPrivilegeInit(void);
int RemoveDocbayPriv(void);
int UpdateAddAdminUsersToSmbConf(void);
int UpdateSmbpasswdRemoveSystemUsers(void);

/* ---- configuration steps: power schedule ---- */
/* Reads an old power-on date "hour:minute,d0,...,d6" into the entry's hour
 * (0 when outside 0..23), minute (0 when outside 0..59) and days (bit k for
 * each flag k not 0); enabled is left alone. 0, or -1 when the text does
 * not give all nine numbers or a number does not fit an int. */
int UPDTPowerOnDateParse(const char *szDate, POWER_SCHED_ENTRY *pEntry);
int UpdateSchedPowerConfig(void);

/* ---- migration steps (the second table, run only from the command line) ---- */
/* The old system's folder, with its settings file and ".system_info". */
#define UPDT_OLD_PATCH_INFO "/.old_patch_info"
/* 1 same, 0 different, -1 when the old platform cannot be read. */
int IsSameEndian(void);
int IsSameMaxAlign(void);
/* 1 when the factory `supportdomain` is "yes" (any case), else 0. */
int IsSupportDomain(void);
/* 1 when smb.conf makes the appliance a domain member, else 0. */
int IsDomainEnabled(void);
/* Deletes the event-log file of every log class. */
void MigrateCleanOldLogs(void);
int MigrateSetConfigureToNo(void);
int MigrateCheckOrvaLog(void);
int MigrateCheckInfoMaxLanPort(void);
int MigrateCheckDomainConf(void);
int MigrateRemoveWifiConf(void);
/* ---- configuration steps: system and schedule ---- */
/* The appliance-settings key that records the default fan speed's
 * conversion: on the current fan table the conversion is not idempotent. */
#define UPDT_FAN_DEFAULT_KEY "novator_fan_default_set"
int UpdateDefaultFanSpeedType(void);
int UpdateGenerateNewThumbnails(void);
int UpdateDelR2REntryFromCrontab(void);
int UpdateUnlinkManUtil(void);
int UpdateCrondConf(void);
int UpdateAutoUpdateSchedule(void);
int UpdateRemovePackageRcScripts(void);
int UpdateBackupOldMailConf(void);
int UpdateRecycleBinConf(void);

/* ---- configuration steps: iSCSI migration, web server and application ports ---- */
int UpdateMigrateISCSIConf(void);
int UpdateHttpsSetting(void);
int UpdateWebAppExtraPorts(void);
int UpdateSSLInterCert(void);
int UpdateApacheAltPortConf(void);

#ifdef __cplusplus
}
#endif

#endif
