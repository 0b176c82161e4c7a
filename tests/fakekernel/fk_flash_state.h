/* The state of the stand-in flash, board-control device and private system
 * calls: one file in the appliance root, created by the test helpers
 * (tests/sandbox/flash_harness.h) and mapped shared by every process, so a
 * test sets it up and reads it back while child programs use it.
 *
 * The partitions are the regular files "/dev/mtd0" ... "/dev/mtd7"; a file's
 * size is its partition's size. They are told by device and inode number,
 * so a descriptor is recognised however it was opened, duplicated or
 * inherited. */
#ifndef FK_FLASH_STATE_H
#define FK_FLASH_STATE_H

#include <stdint.h>

#define FK_FLASH_STATE_PATH "/.sandbox/fk_flash.state"
#define FK_FLASH_MAGIC 0x464b464cu /* "FKFL" */
#define FK_FLASH_VERSION 1u
#define FK_FLASH_PARTS 8           /* "/dev/mtd0" ... "/dev/mtd7" */
#define FK_FLASH_RECORD 256        /* one flash-directory record */
#define FK_SYSCALL_LOG 64
#define FK_SYSCALL_PATH 256
#define FK_BIOS_ANSWERS 8
#define FK_MSYS_UNIT 16384       /* the single-device flash driver's unit */
#define FK_MSYS_UNITS 967        /* units of that flash */

/* The private system calls the stand-in serves. */
#define FK_SYS_UTIME 402
#define FK_SYS_ATTR 403
#define FK_SYS_MTD_BUFFER 405

struct FkFlashPart {
    uint32_t present;    /* laid out by the test */
    uint32_t locked;     /* MEMLOCK: writes and erases fail with EROFS */
    uint64_t dev;        /* identity of the file standing in for the device */
    uint64_t ino;
    uint32_t flashBase;  /* where the partition starts in the flash (the resize request moves it) */
    uint32_t reserved;
};

/* One private system call as it was made. */
struct FkSysCall {
    int64_t n;
    int64_t args[6];
    char szPath[FK_SYSCALL_PATH];  /* 402, 403: the path at args[0] */
    int32_t times[2];              /* 402: the pair of 32-bit times at args[1] */
    int32_t err;                   /* the errno answered, 0 for success */
    uint32_t reserved;
};

/* The answer of the board-control device to one auto power-on request word. */
struct FkBiosAnswer {
    uint32_t used;
    uint32_t request;
    uint32_t answer;
    int32_t err;  /* nonzero: the ioctl fails with this errno */
};

struct FkFlashState {
    uint32_t magic;
    uint32_t version;
    uint32_t eraseSize;   /* MEMGETINFO's erase-block size; erase ranges must be multiples of it */
    uint32_t reserved;
    struct FkFlashPart parts[FK_FLASH_PARTS];

    /* Private system calls: the errno each answers (0: success), and the log. */
    int32_t sysErr402;
    int32_t sysErr403;
    int32_t sysErr405;
    uint32_t nSysCalls;   /* calls made; the first FK_SYSCALL_LOG are logged */
    struct FkSysCall sysCalls[FK_SYSCALL_LOG];

    /* "/dev/orvabios". */
    uint32_t biosPresent;
    uint32_t nBiosCalls;        /* auto power-on requests served */
    uint64_t biosDev;
    uint64_t biosIno;
    uint32_t lastBiosRequest;   /* request word of the last auto power-on request */
    uint32_t biosCapability;    /* the driver capability word */
    int32_t biosCapabilityErr;  /* nonzero: the capability request fails with this errno */
    int32_t biosUnknownErr;     /* errno for a request word without an answer (0: answer 0) */
    struct FkBiosAnswer bios[FK_BIOS_ANSWERS];

    /* Single-device flash: "/dev/mtd0" ... "/dev/mtd7" are the partitions
     * its driver made, in units of FK_MSYS_UNIT bytes; writes are plain (the
     * driver erases for them), and "/dev/mtd0" serves the driver's requests. */
    uint32_t msysPresent;
    uint32_t msysUnits;                    /* units the last format gave; 0: not formatted */
    uint32_t msysPartUnits[FK_FLASH_PARTS];
    uint32_t msysDataLen[FK_FLASH_PARTS];  /* bytes written since the partition was made */
    uint32_t nMsysFormats;                 /* format requests served */
    uint32_t nMsysPartitions;              /* partition requests served */
    uint32_t nBiosCapabilityCalls;         /* capability requests of "/dev/orvabios" served */
};

#endif
