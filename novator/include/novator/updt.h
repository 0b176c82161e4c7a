/* The upgrade tool: its process-wide state and the stages of an upgrade run. */
#ifndef NOVATOR_UPDT_H
#define NOVATOR_UPDT_H

#include <stddef.h>
#include <stdint.h>

#include "orva/mtd.h"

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
/* 0 written; -1 not opened nor created; -2 lock not obtained; -3 write failed. */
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

/* ---- MTU and flash-driver buffer ---- */
/* Sets eth0 to the standard MTU when the model supports MTU settings and a
 * larger one is configured: 1 with the old value saved in szSaved, else 0. */
int UPDTResetMTU(char *szSaved, int cbSaved);
/* Sets eth0 back to szSaved: 1, or 0 on failure or for NULL. */
int UPDTRestoreMTU(const char *szSaved);
/* Reserve and release the flash driver's buffer. 0 or -1. */
int UPDTAllocMtdBuffer(void);
int UPDTFreeMtdBuffer(void);

/* ---- shell runner and the step that does nothing ---- */
int UPDTExecute(const char *szCmd);
/* Runs szProg with the arguments that follow, up to a NULL, without a
 * shell, in the working directory; a failure is logged as UPDTExecute logs
 * it, with szCmdText standing for the command. 0 when it exited with 0,
 * else -1. */
int UPDTExecuteArgv(const char *szCmdText, const char *szProg, ...);
int UpdateEmptyStep(void);

#ifdef __cplusplus
}
#endif

#endif
