/* The process-wide error record and its log-file helpers. */
#ifndef ORVA_ERROR_H
#define ORVA_ERROR_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Codes recorded by the core of the base library; other modules add their
 * own in the same 0xHH00 form. */
#define ORVA_ERR_BUFFER_SIZE     0x0100
#define ORVA_ERR_OUT_OF_MEMORY   0x0200
#define ORVA_ERR_PERMISSION      0x0300
#define ORVA_ERR_LOCK            0x0400
#define ORVA_ERR_UNLOCK          0x0500
#define ORVA_ERR_DB_NOT_EXIST    0x0700
#define ORVA_ERR_OPEN            0x0900
#define ORVA_ERR_READ            0x0A00
#define ORVA_ERR_WRITE           0x0B00
#define ORVA_ERR_LOCK_DIR        0x0C00
#define ORVA_ERR_BAD_ARG         0x0D00
#define ORVA_ERR_NOT_FOUND       0x2000
#define ORVA_ERR_NO_SECTION      0x2200
#define ORVA_ERR_STAT            0x2700
#define ORVA_ERR_RENAME          0x2800
#define ORVA_ERR_NO_SPACE        0x2900
#define ORVA_ERR_LINE_FORMAT     0x4000
#define ORVA_ERR_DB_IO           0x6C00
#define ORVA_ERR_READ_ONLY_FS    0x8400
#define ORVA_ERR_DB_INTERRUPTED  0xA700
#define ORVA_ERR_DB_INVALID      0xB100
#define ORVA_ERR_DB_GET          0xB200
#define ORVA_ERR_DB_PUT          0xB300
#define ORVA_ERR_DB_DEL          0xB400
#define ORVA_ERR_DB_END          0xB500

/* The record: code, the source-file name that detected the failure (a static
 * text, never copied or freed) and its line. It is overwritten by each
 * failure and never cleared by a success; plain storage, no lock. */
typedef struct {
    uint32_t code;
    const char *szFile;
    int32_t line;
} ORVA_ERR;

void OLIBCErrSetEx(uint32_t code, const char *szFile, int line);
void OLIBCErrSet(uint32_t code);
uint32_t OLIBCErrGet(void);
const char *OLIBCErrGetFile(void);
int OLIBCErrGetLine(void);

/* Appends szText (written as is, not a format) and "\n" to szPath, creating
 * it when missing; flushed and synced. 0 or -1. */
int OLIBCErrLogSet(const char *szPath, const char *szText);
/* Empties szPath, creating it when missing. Returns the result of close;
 * 0 also when the file cannot be opened or the path is null. */
int OLIBCErrLogClear(const char *szPath);

#ifdef __cplusplus
}
#endif

#endif
