// Private pieces of the flash-partition module.
#ifndef ORVA_MTD_INTERNAL_H
#define ORVA_MTD_INTERNAL_H

#include <stddef.h>
#include <sys/ioctl.h>
#include <syslog.h>

#include "orva/mtd.h"

// The appliance kernel's private requests, built for this architecture.
#define ORVA_MTD_IOC_RESIZE _IOW('M', 0x16, MTD_RESIZE)
#define ORVA_MTD_IOC_FIS_ENTRY _IOW('M', 0x17, MTD_FIS_ENTRY)

static_assert(sizeof(struct mtd_info_user) == 32, "MEMGETINFO record");
static_assert(sizeof(struct erase_info_user) == 8, "erase and lock range");
static_assert(sizeof(MTD_RESIZE) == 8, "resize request");
static_assert(sizeof(MTD_FIS_ENTRY) == 28, "flash-directory request");
static_assert(offsetof(MTD_FIS_ENTRY, flash_base) == 16 && offsetof(MTD_FIS_ENTRY, data_length) == 24);
static_assert(sizeof(ORVA_FIS_RECORD) == ORVA_FIS_RECORD_SIZE, "flash-directory record");
static_assert(offsetof(ORVA_FIS_RECORD, flash_base) == 16 && offsetof(ORVA_FIS_RECORD, mem_base) == 20 &&
              offsetof(ORVA_FIS_RECORD, size) == 24 && offsetof(ORVA_FIS_RECORD, entry_point) == 28 &&
              offsetof(ORVA_FIS_RECORD, data_length) == 32 && offsetof(ORVA_FIS_RECORD, desc_cksum) == 248);

// The module's messages carry the operation's name and the line.
#define MTD_LOG(fmt, ...) syslog(LOG_ERR, "%s(%d): " fmt, __func__, __LINE__ __VA_OPT__(, ) __VA_ARGS__)

// The same, for a helper that speaks for the operation szFunc.
#define MTD_LOG_AS(szFunc, fmt, ...) syslog(LOG_ERR, "%s(%d): " fmt, szFunc, __LINE__ __VA_OPT__(, ) __VA_ARGS__)

// The body of the erase, lock and unlock operations: opens the partition
// read-write, reads its size and issues the request over {0, size}. 0, or -1
// with the failure logged under szFunc's name; a refused request as
// "<szRefused>: <device>, errno = <errno>".
int ORVAMTDIWholeRange(const char *szFunc, const char *szDevice, unsigned long request, const char *szRefused);

// Locks (fLock 1) or unlocks (any other value) the whole partition. 0 or -1.
extern "C" int ORVAMTDILock(const char *szDevice, int fLock);

#endif
