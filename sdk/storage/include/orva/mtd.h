/* Flash partitions and the flash directory.
 *
 * The boot flash is exposed as MTD partitions "/dev/mtd0" upward; one of
 * them holds the flash directory, a run of 256-byte records ended by the
 * first record that begins with 0xFF (erased flash). Every operation opens
 * and closes its device; failures are logged, nothing is retried. */
#ifndef ORVA_MTD_H
#define ORVA_MTD_H

#include <stddef.h>
#include <stdint.h>

#include <mtd/mtd-user.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ORVA_FIS_RECORD_SIZE 256
#define ORVA_FIS_NAME_SIZE 16

/* One flash-directory record as the flash holds it: read it whole, then
 * take each word with be32toh. */
typedef struct {
    char name[ORVA_FIS_NAME_SIZE];  /* NUL-terminated */
    uint32_t flash_base;            /* big-endian: byte address in the flash */
    uint32_t mem_base;              /* big-endian */
    uint32_t size;                  /* big-endian: bytes of the partition */
    uint32_t entry_point;           /* big-endian */
    uint32_t data_length;           /* big-endian: bytes of the image in it */
    unsigned char reserved[ORVA_FIS_RECORD_SIZE - 44];
    uint32_t desc_cksum;
    uint32_t file_cksum;
} ORVA_FIS_RECORD;

/* The private resize request: moves and resizes the opened partition. */
typedef struct {
    uint32_t start;  /* new flash base */
    uint32_t size;   /* new size in bytes */
} MTD_RESIZE;

/* The private flash-directory request: rewrites the record of that name. */
typedef struct {
    char name[ORVA_FIS_NAME_SIZE];  /* at most 15 characters and a NUL */
    uint32_t flash_base;
    uint32_t size;
    uint32_t data_length;
} MTD_FIS_ENTRY;

/* Clears pInfo (cbInfo bytes, at least sizeof(struct mtd_info_user)) and
 * fills it with the device information. 0 or -1. */
int ORVAMTDGetDeviceInfo(const char *szDevice, struct mtd_info_user *pInfo, int cbInfo);

/* Erase, lock or unlock the whole partition as the device reports it. 0 or -1. */
int ORVAMTDErasePartition(const char *szDevice);
int ORVAMTDLockPartition(const char *szDevice);
int ORVAMTDUnlockPartition(const char *szDevice);

/* Reads the flash directory of szDevice: the number of records, and their
 * byte count in *pcbSize. With pRecords null only the count and size are
 * asked (any cbRecords); otherwise the records are copied into pRecords,
 * which holds cbRecords bytes, and a directory larger than that fails
 * after filling what fits. -1 on failure. */
int ORVAMTDGetPartitionInfo(const char *szDevice, ORVA_FIS_RECORD *pRecords, int cbRecords, int *pcbSize);

/* Moves and resizes the partition of szDevice. 0 or -1. */
int ORVAMTDModifyPartitionSize(const char *szDevice, uint32_t start, uint32_t size);

/* Rewrites the flash-directory record named in pEntry (a longer name is cut
 * to 15 characters) through the directory device szDevice. 0 or -1. */
int ORVAMTDModifyFISEntry(const char *szDevice, const MTD_FIS_ENTRY *pEntry);

#ifdef __cplusplus
}
#endif

#endif
