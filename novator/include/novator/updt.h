/* The upgrade tool: its process-wide state and the stages of an upgrade run. */
#ifndef NOVATOR_UPDT_H
#define NOVATOR_UPDT_H

#include <stddef.h>
#include <stdint.h>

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

/* ---- shell runner and the step that does nothing ---- */
int UPDTExecute(const char *szCmd);
int UpdateEmptyStep(void);

#ifdef __cplusplus
}
#endif

#endif
