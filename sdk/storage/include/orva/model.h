/* Model check and partition layouts. */
#ifndef ORVA_MODEL_H
#define ORVA_MODEL_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* 1 on the reduced ("junior") model with the small flash layout, else 0:
 * told by the `unique` key of "/etc.defaults/orvainfo.conf" and the
 * hardware version in "/proc/sys/kernel/orva_hw_version". */
int ORVAIsJuniorModel(void);

/* Non-zero when the upgrade must leave the model's flash alone; 0 on every
 * model of this system. */
int ORVAModelFlashSkipCheck(void);

/* Start (sector), type and sector count of partition iPart (1 or more) of
 * szDisk ("/dev/hda" or "hda"), as "/sbin/sfdisk" lists it. The count, or
 * -1 when the disk has no such partition or cannot be asked. */
int64_t RCPartitionConfigs(int iPart, const char *szDisk, uint64_t *pStart, uint32_t *pType);

/* "/dev/hda1", the system partition of the first internal disk, cut to
 * cbDevPath. 0, or -1 for a null buffer or a size of 0. */
int ORVADiskSysDevicePathGet(char *szDevPath, size_t cbDevPath);

/* 1 with the layout version in *pVersion (may be null) when partitions 1
 * and 2 of szDisk match a known layout with that raid flag (1: system and
 * swap are RAID members), else 0. */
int ORVAPartitionCheckLayout(const char *szDisk, int fRaid, int *pVersion);

/* The row (0 to 9) of the layout table with that version (0: the default,
 * 7) and raid flag, or -1. */
int ORVAPartitionLayoutIndexGet(int version, int fRaid);

#ifdef __cplusplus
}
#endif

#endif
