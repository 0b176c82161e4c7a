/* The backup library: USB-backup disks. */
#ifndef ORVA_BACKUP_H
#define ORVA_BACKUP_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A prepared USB-backup disk: DOS partition table whose first partition
 * (type 0x07, 0x0B or 0x83) starts at sector 16065, and the marker text with
 * its NUL at the start of sector 16064. */
#define ORVA_USBBKP_MARKER "U6S5B4B3K2P1M0G"
#define ORVA_USBBKP_MARKER_SECTOR 16064
#define ORVA_USBBKP_PART_START 16065

/* 0 when the disk ("sdb" or "/dev/sdb") is a prepared USB-backup disk, -1
 * otherwise. pSector (512 bytes) receives sector 16064. *pFsId receives the
 * backup partition's file-system id (0 reiserfs, 1 vfat, 2 ext3, 3 ext4,
 * 4 ntfs, -1 unknown) whenever the partition checks pass, also when the
 * marker check then fails. */
int ORVAUSBBkpIsDevBkpDisk(const char *szDev, void *pSector, int *pFsId);

/* Reads sector 16064 into pSector (512 bytes): 0 when it begins with the
 * marker and its NUL, else -1 (also for NULL arguments or a read failure). */
int ORVAUSBBkpCheckMarker(const char *szDev, void *pSector);

/* The little-endian 32-bit value of 4 bytes. */
uint32_t USBBkpIGetLE32(const void *pBytes);

#ifdef __cplusplus
}
#endif

#endif
