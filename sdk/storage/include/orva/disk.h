/* Disks: names and numbers of disk and partition devices, where a disk sits,
 * sectors, sizes, models, temperatures and the disk information record.
 * Disks are block devices named "hd" or "sd" and one or two letters;
 * partitions add a decimal number ("/dev/hda3"). */
#ifndef ORVA_DISK_H
#define ORVA_DISK_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Disk types of ORVADISKPOS (single bits). */
#define ORVA_DISK_TYPE_INTERNAL 1   /* inside the unit */
#define ORVA_DISK_TYPE_EBOX     2   /* in an expansion unit */
#define ORVA_DISK_TYPE_USB      4
#define ORVA_DISK_TYPE_ESATA    8
#define ORVA_DISK_TYPE_PORT7    32  /* on port kind 7 */

/* Where a disk or partition sits, from its device name. */
typedef struct {
    int32_t diskIndex;     /* the disk letter counted from 1 ('a' = 1) */
    uint32_t diskType;     /* ORVA_DISK_TYPE_* */
    int32_t unitIndex;     /* expansion-unit letter counted from 1; 0 outside one */
    int32_t partitionNum;  /* 0 for a whole disk */
} ORVADISKPOS;

/* One disk; allocated by ORVADiskInfoGet, freed with ORVADiskInfoFree. */
typedef struct {
    ORVADISKPOS pos;
    char szDevPath[128];   /* the disk device, without partition number */
    char szModel[128];     /* empty when it cannot be read */
    uint64_t ullSize;      /* bytes, whole 512-byte sectors */
    int32_t temperature;   /* degrees Celsius; -1 unknown; 0 for readings above 200 */
} ORVADISKINFO;

/* Position of "/dev/hda3" or "hda3". 0; -1 for a NULL argument (0x0D00) or
 * a device of no known port. */
int ORVADiskPathParse(const char *szPath, ORVADISKPOS *pPos);

/* The partition number of a name ("sda3": 3, disk name "sda"; a digit 0
 * belongs to the disk name); 0 for a whole disk; -1 for bad arguments
 * (0x0D00), an empty name or a name that is not a disk name and number. */
int ORVADiskPartitionNumGet(const char *szPartName, char *szDiskName, int cbDiskName);

/* The path up to its first digit ("/dev/sdb2": "/dev/sdb"). 0 or -1; the
 * buffer must hold the whole path. */
int ORVADiskPartitionNumRemove(const char *szPartPath, char *szDiskPath, int cbDiskPath);

/* "sda" or "/dev/sda" and 3: "sda3" (name) or "/dev/sda3" (path). 0, or -1
 * for bad arguments, a partition number below 1, a result that does not fit
 * or the boot flash device. */
int ORVADiskDevicePartitionNameGet(const char *szDiskPath, int partitionNum, char *szPartName, int cbPartName);
int ORVADiskDevicePartitionPathGet(const char *szDiskPath, int partitionNum, char *szPartPath, int cbPartPath);

/* The unit's first data partition, "/dev/hda3". 0 or -1. */
int ORVADiskFirstDataDevicePathGet(char *szDevPath, int cbDevPath);

/* Reads 512 bytes at sector * 512 of the device (a path beginning with
 * "/dev/" or a bare name). 0; -1 with 0x0D00 (arguments), 0x0900 (open),
 * 0x6C00 (short read) or, for a failed seek, no new code. */
int ORVAReadOneSectorFromDev(const char *szDev, uint64_t sector, void *pBuf);

/* Size in 512-byte sectors: 1; 0 when no device answers at the node
 * (ENXIO); -1 on failure. */
int ORVADiskSizeGet(const char *szPath, uint64_t *pullSectors);

/* Size of "/dev/<name>" in MiB (*pullMiB is 0 first). 0; -1 with 0x0D00 or
 * 0x6C00. */
int ORVADiskUSBGetInfo(const char *szName, uint64_t *pullMiB);

/* 1 when the device opens and answers the size request, else 0; -1 for
 * NULL (0x0D00). */
int ORVADiskIsExist(const char *szPath);

/* The disk's model: from its ATA identify data, else from
 * "/sys/block/<name>/device/model". 0 or -1. */
int ORVADiskLnxDiskGetModel(const char *szPath, char *szModel, int cbModel);

/* Degrees Celsius (0 for readings above 200); -1 when unknown. */
int ORVADiskTemperatureGet(const char *szPath);
/* 1: this unit reads disk temperatures. */
int ORVADiskTemperatureIsSupported(void);
/* The disk's SMART command interface: 0 ATA, 1 SCSI-ATA translation, 2 SAS.
 * Every disk of this unit answers 0. */
int ORVADiskInterfaceTypeGet(const char *szPath);
/* 0: no disk of this unit is driven by the system-on-chip SATA driver; -1
 * for NULL. */
int ORVADiskIsMvSocDriver(const char *szPath);

/* 1 with a new record for the disk of a disk or partition path; 0 when no
 * device answers at the node (no record); -1 on failure. */
int ORVADiskInfoGet(const char *szPath, ORVADISKINFO **ppInfo);
void ORVADiskInfoFree(ORVADISKINFO *pInfo);

/* Progress of a disk-wiping copy, from "/tmp/orvadd.<last component>":
 * copied and total MiB. 0 (also without a progress file: outputs then
 * unchanged); -1 for NULL arguments, a file without two numbers, or one
 * that is not root's own regular file with one name (orva/ownfile.h). */
int ORVADiskDdProgressGet(const char *szPath, uint64_t *pullCopiedMiB, uint64_t *pullTotalMiB);

#ifdef __cplusplus
}
#endif

#endif
