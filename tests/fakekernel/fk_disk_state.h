/* The stand-in ATA disk: one state file per device, "/.sandbox/fkdisk/<name>"
 * for "/dev/<name>", created by the test helpers (tests/sandbox/
 * smart_harness.h) and mapped shared by every process, so a test lays the
 * disk out and reads its request log back while child programs (hdparm)
 * use it. A device without a state file is left to the real kernel (a loop
 * device refuses every request below).
 *
 * Served requests: HDIO_DRIVE_CMD, HDIO_GET_IDENTITY, SG_IO with ATA
 * PASS-THROUGH (16), and SCSI_IOCTL_SEND_COMMAND carrying the vendor ATA
 * block of the system-on-chip SATA driver. */
#ifndef FK_DISK_STATE_H
#define FK_DISK_STATE_H

#include <stdint.h>

#define FK_DISK_DIR "/.sandbox/fkdisk/"
#define FK_DISK_MAGIC 0x464b4441u /* "FKDA" */
#define FK_DISK_VERSION 1u
#define FK_DISK_BLOCK 512
#define FK_DISK_LOG 64

/* The blocks a disk answers with; a block not laid makes its command abort. */
enum FkDiskBlock {
    FK_DISK_IDENTIFY = 0,     /* IDENTIFY DEVICE (0xEC) */
    FK_DISK_PIDENTIFY,        /* IDENTIFY PACKET DEVICE (0xA1) */
    FK_DISK_IDENTITY,         /* HDIO_GET_IDENTITY (the identity read at boot); not laid: the identify block */
    FK_DISK_SMART_VALUES,     /* SMART READ DATA (0xB0/0xD0) */
    FK_DISK_SMART_THRESHOLDS, /* SMART READ THRESHOLDS (0xB0/0xD1) */
    FK_DISK_SELFTEST_LOG,     /* SMART READ LOG of address 6 (0xB0/0xD5) */
    FK_DISK_BLOCKS
};

/* Kinds of request. */
enum FkDiskReqKind {
    FK_REQ_DRIVE_CMD = 1, /* HDIO_DRIVE_CMD */
    FK_REQ_GET_IDENTITY,  /* HDIO_GET_IDENTITY */
    FK_REQ_SG_IO,         /* SG_IO */
    FK_REQ_VENDOR,        /* SCSI_IOCTL_SEND_COMMAND */
};

/* One request as it was made, in order. */
struct FkDiskRequest {
    uint32_t kind;
    uint32_t argNull;        /* the argument was NULL */
    int32_t err;             /* errno answered; 0: the ioctl returned 0 */
    uint32_t ataValid;       /* an ATA command was decoded */
    uint8_t ataCommand;      /* decoded ATA command and feature */
    uint8_t ataFeature;
    uint8_t regs[4];         /* HDIO_DRIVE_CMD: the argument's first four bytes as sent */
    uint8_t cdb[16];         /* SG_IO: the command block (cmdLen bytes) */
    uint8_t reserved[2];
    int32_t interfaceId;     /* SG_IO header as sent */
    int32_t dxferDirection;
    uint32_t dxferLen;
    uint32_t cmdLen;
    uint32_t mxSbLen;
    uint32_t timeout;
    uint32_t inLen;          /* SCSI_IOCTL_SEND_COMMAND: the two length words */
    uint32_t outLen;
    uint8_t vendor[16];      /* and the first bytes of its data area */
};

/* Fails the nth request (counted from when it was set) of a kind (0: any)
 * carrying the ATA command (and feature, unless feature is -1) with err,
 * `times` times (0: for ever). */
struct FkDiskFault {
    uint32_t used;
    uint32_t kind;
    uint32_t ataCommand;
    int32_t feature;
    uint32_t nth;
    uint32_t times;
    int32_t err;
    uint32_t calls;  /* matching requests seen (updated atomically) */
    uint32_t hits;
};

struct FkDiskState {
    uint32_t magic;
    uint32_t version;
    uint32_t present[FK_DISK_BLOCKS];
    uint8_t blocks[FK_DISK_BLOCKS][FK_DISK_BLOCK];
    uint32_t smartOn;     /* SMART reads abort while 0; SMART ENABLE OPERATIONS sets it */
    uint32_t powerMode;   /* CHECK POWER MODE's sector count: 0xFF active or idle, 0x00 standby */
    struct FkDiskFault fault;
    uint32_t nRequests;   /* requests made; the first FK_DISK_LOG are logged */
    uint32_t reserved;
    struct FkDiskRequest requests[FK_DISK_LOG];
};

#endif
