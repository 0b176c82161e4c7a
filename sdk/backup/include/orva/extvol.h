/* The external-disk volumes: USB and eSATA disks described as volumes, and
 * the list of all volumes, internal and external. They ask the share map and
 * the USB-backup disk test, so they stand in the backup library; their
 * records and the internal volumes are orva/volume.h's. */
#ifndef ORVA_EXTVOL_H
#define ORVA_EXTVOL_H

#include <stdint.h>

#include "orva/volume.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Describes the disk ("sdb") and its mounted partitions; fUSB 1 USB, 0
 * eSATA. 0; -1 on bad arguments (0x0D00) or when the mount table cannot be
 * read. */
int ORVAVolumePartsInfoGetByDev(const char *szDisk, ORVAVOLPARTSINFO *pInfo, int fUSB);

/* The USB disk as one volume (its first mount). 0; -1 on bad arguments or
 * when the mount table cannot be read. */
int ORVADiskUSBDevGetVolInfo(const char *szDisk, ORVAEXTVOLINFO *pInfo);

/* The eSATA disk as one volume; its share is the eSATA share whose path lies
 * at or below the mount point. 0; -1 on bad arguments, when the mount table
 * cannot be read or the share list cannot be allocated. */
int ORVASataGetVolInfo(const char *szDisk, ORVAEXTVOLINFO *pInfo);

/* The volumes of the kinds in kindMask (0 means 1; either internal bit gives
 * every internal volume): eSATA volumes first, then USB volumes (each group
 * in the reverse of the order found), then the internal ones by number.
 * With fFirstOnly a later group is only asked while the list is empty, the
 * USB step ends after its first disk with volumes and a partitioned disk
 * after its first volume. Prepared USB-backup
 * disks are never listed; a USB disk whose description fails is left out.
 * The eSATA step lists its disks through ORVAExternalDiskPortEnum with port
 * kind 2, which that function refuses: on this unit it adds nothing. NULL
 * when none and on failure of the USB or eSATA step (never a partial list;
 * the internal list, whose empty and failed results look alike, is taken as
 * it comes). */
ORVAVOLINFOLIST *ORVAMountVolAllEnum(int fFirstOnly, uint32_t kindMask);

#ifdef __cplusplus
}
#endif

#endif
