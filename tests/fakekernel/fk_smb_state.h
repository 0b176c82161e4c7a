/* The state of the stand-in SMB attributes and file-system types: one file
 * in the appliance root, created by the test helpers
 * (tests/sandbox/smb_harness.h) and mapped shared by every process.
 *
 * While the file exists, every stat, fstat, lstat and fstatat result carries
 * the SMB bits of its file (device and inode) in the word after the access
 * time, as the appliance's kernel does (0 for a file without bits), and
 * fcntl commands 16 (the appliance's F_SETSMB_ARCHIVE; F_GETOWN_EX on
 * x86-64) and 15 (F_CLRSMB_ARCHIVE; F_SETOWN_EX) are served here and never
 * reach the host kernel. statfs and
 * fstatfs answer a chosen magic for files of a chosen device. */
#ifndef FK_SMB_STATE_H
#define FK_SMB_STATE_H

#include <stdint.h>

#define FK_SMB_STATE_PATH "/.sandbox/fk_smb.state"
#define FK_SMB_MAGIC 0x464b534du /* "FKSM" */
#define FK_SMB_VERSION 2u
#define FK_SMB_FILES 128
#define FK_SMB_CALL_LOG 64
#define FK_SMB_PATH 256
#define FK_SMB_FSTYPES 4

#define FK_SMB_FCNTL_SETARCHIVE 16
#define FK_SMB_FCNTL_CLRARCHIVE 15
#define FK_SMB_FCNTL_CMDS 32     /* answers kept for commands below this */
#define FK_SMB_ARCHIVE 0x2u
/* fcntl 17 and 18 set the hidden and the system bit. */
#define FK_SMB_FCNTL_SETHIDDEN 17
#define FK_SMB_FCNTL_SETSYSTEM 18
#define FK_SMB_HIDDEN 0x4u
#define FK_SMB_SYSTEM 0x8u

struct FkSmbFile {
    uint64_t dev;
    uint64_t ino;
    uint32_t used;
    uint32_t bits;
    uint32_t time4;    /* the fourth time stamp: the word after the change time */
    uint32_t reserved;
};

/* One fcntl request served. */
struct FkSmbCall {
    int32_t cmd;
    int32_t err;   /* the errno answered, 0 for success */
    uint64_t dev;
    uint64_t ino;
    char szPath[FK_SMB_PATH];
};

struct FkSmbFsType {
    uint32_t used;
    uint32_t reserved;
    uint64_t dev;    /* files of this device ... */
    uint64_t magic;  /* ... answer this f_type */
};

struct FkSmbState {
    uint32_t magic;
    uint32_t version;
    int32_t archiveErr;  /* errno of fcntl 16 (0: success) */
    uint32_t nCalls;     /* requests served; the first FK_SMB_CALL_LOG are logged */
    struct FkSmbFile files[FK_SMB_FILES];
    struct FkSmbCall calls[FK_SMB_CALL_LOG];
    struct FkSmbFsType fsTypes[FK_SMB_FSTYPES];
    int32_t fcntlErr[FK_SMB_FCNTL_CMDS];  /* errno of fcntl n other than 16 (0: success) */
};

#endif
