// The stand-in ATA disk (state in fk_disk_state.h). A device "/dev/<name>"
// with a state file answers the ATA requests the way the Linux ATA layer
// does on a SATA disk; every other device is left to the real kernel.
//
// - HDIO_DRIVE_CMD: command, sector number, feature, sector count; for
//   SMART the sector number is LBA low and the kernel adds the SMART
//   signature, for other commands it is the sector count register; a
//   nonzero byte 3 asks for that many 512-byte blocks at byte 4. Non-data
//   commands get status, error and sector count back in bytes 0-2. An
//   aborted command is EIO; a NULL argument EINVAL.
// - SG_IO with ATA PASS-THROUGH (16): served by the command and feature in
//   the block; a check-condition request or an aborted command comes back
//   with descriptor-format sense holding the ATA return descriptor.
// - SCSI_IOCTL_SEND_COMMAND with the SATA driver's vendor block: registers
//   at bytes 6-9 of the data area, data-in answered from byte 6.
// Internal file access uses raw system calls, so it never meets the
// preloaded wrappers or their faults.
#include <errno.h>
#include <fcntl.h>
#include <linux/hdreg.h>
#include <scsi/scsi_ioctl.h>
#include <scsi/sg.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>

#include "fakekernel_internal.h"
#include "fk_disk_state.h"

namespace {

constexpr uint8_t kCmdSmart = 0xB0;
constexpr uint8_t kCmdIdentify = 0xEC;
constexpr uint8_t kCmdPIdentify = 0xA1;
constexpr uint8_t kCmdCheckPower = 0xE5;
constexpr uint8_t kCmdStandbyNow = 0xE0;
constexpr uint8_t kCmdStandby = 0xE2;
constexpr uint8_t kCmdIdleNow = 0xE1;
constexpr uint8_t kCmdIdle = 0xE3;
constexpr uint8_t kSmartReadData = 0xD0;
constexpr uint8_t kSmartReadThresholds = 0xD1;
constexpr uint8_t kSmartReadLog = 0xD5;
constexpr uint8_t kSmartEnable = 0xD8;
constexpr uint8_t kSmartDisable = 0xD9;
constexpr uint8_t kSmartLbaMid = 0x4F;
constexpr uint8_t kSmartLbaHigh = 0xC2;
constexpr uint8_t kSelfTestLogAddress = 6;

constexpr uint8_t kStatusGood = 0x50;     // ready, seek complete
constexpr uint8_t kStatusError = 0x51;    // ready, seek complete, error
constexpr uint8_t kErrorAbort = 0x04;

constexpr uint8_t kAtaPassThrough16 = 0x85;
constexpr uint8_t kScsiCheckCondition = 0x02;
constexpr uint16_t kDriverSense = 0x08;
constexpr uint8_t kSenseRecovered = 0x01;
constexpr uint8_t kSenseIllegal = 0x05;
constexpr uint8_t kSenseAborted = 0x0B;
constexpr uint8_t kVendorCode = 0x0C;
constexpr uint8_t kVendorCdbLen = 6;
constexpr size_t kVendorRegs = 6;   // register block in the vendor data area
constexpr size_t kVendorArea = 540;

struct AtaTf {
    uint8_t command;
    uint8_t feature;
    uint8_t nsect;
    uint8_t lbal;
    uint8_t lbam;
    uint8_t lbah;
    uint8_t device;
};

struct AtaOut {
    bool fAborted;
    uint8_t status;
    uint8_t error;
    uint8_t nsect;
    const uint8_t *pData;  // the 512 bytes a data-in command returns
};

long Raw(long n, long a1 = 0, long a2 = 0, long a3 = 0, long a4 = 0, long a5 = 0, long a6 = 0)
{
    return FkRealSyscall(n, a1, a2, a3, a4, a5, a6);
}

// The state of the disk a descriptor was opened on, mapped; null when the
// device is no stand-in disk. Unmapped with Unmap.
FkDiskState *MapDisk(int fd)
{
    char szPath[4096];
    const char *szDev = FkFdPath(fd, szPath, sizeof(szPath));
    if (szDev == nullptr || strncmp(szDev, "/dev/", 5) != 0 || strchr(szDev + 5, '/') != nullptr) {
        return nullptr;
    }
    char szState[4200];
    snprintf(szState, sizeof(szState), "%s%s", FK_DISK_DIR, szDev + 5);
    long fdState = Raw(SYS_openat, AT_FDCWD, reinterpret_cast<long>(szState), O_RDWR | O_CLOEXEC);
    if (fdState < 0) {
        return nullptr;
    }
    struct stat st;
    long ret = Raw(SYS_fstat, fdState, reinterpret_cast<long>(&st));
    void *p = MAP_FAILED;
    if (ret == 0 && st.st_size >= static_cast<off_t>(sizeof(FkDiskState))) {
        p = reinterpret_cast<void *>(Raw(SYS_mmap, 0, sizeof(FkDiskState), PROT_READ | PROT_WRITE, MAP_SHARED,
                                         fdState, 0));
    }
    Raw(SYS_close, fdState);
    if (p == MAP_FAILED) {
        return nullptr;
    }
    auto *pDisk = static_cast<FkDiskState *>(p);
    if (pDisk->magic != FK_DISK_MAGIC || pDisk->version != FK_DISK_VERSION) {
        Raw(SYS_munmap, reinterpret_cast<long>(p), sizeof(FkDiskState));
        return nullptr;
    }
    return pDisk;
}

void Unmap(FkDiskState *pDisk)
{
    Raw(SYS_munmap, reinterpret_cast<long>(pDisk), sizeof(FkDiskState));
}

FkDiskRequest *LogRequest(FkDiskState *pDisk, uint32_t kind, bool fNull)
{
    static FkDiskRequest s_discard;
    uint32_t i = __atomic_fetch_add(&pDisk->nRequests, 1, __ATOMIC_ACQ_REL);
    FkDiskRequest *pReq = i < FK_DISK_LOG ? &pDisk->requests[i] : &s_discard;
    memset(pReq, 0, sizeof(*pReq));
    pReq->kind = kind;
    pReq->argNull = fNull ? 1 : 0;
    return pReq;
}

void NoteAta(FkDiskRequest *pReq, const AtaTf &tf)
{
    pReq->ataValid = 1;
    pReq->ataCommand = tf.command;
    pReq->ataFeature = tf.feature;
}

// The errno the disk's fault makes this request fail with, or 0.
int FaultFor(FkDiskState *pDisk, uint32_t kind, const AtaTf &tf)
{
    FkDiskFault &f = pDisk->fault;
    if (!__atomic_load_n(&f.used, __ATOMIC_ACQUIRE) || (f.kind != 0 && f.kind != kind) ||
        f.ataCommand != tf.command || (f.feature >= 0 && f.feature != tf.feature)) {
        return 0;
    }
    uint32_t call = __atomic_add_fetch(&f.calls, 1, __ATOMIC_ACQ_REL);
    if (call >= f.nth && (f.times == 0 || call < f.nth + f.times)) {
        __atomic_add_fetch(&f.hits, 1, __ATOMIC_ACQ_REL);
        return f.err;
    }
    return 0;
}

// Commands that return one 512-byte block.
bool IsDataIn(const AtaTf &tf)
{
    if (tf.command == kCmdIdentify || tf.command == kCmdPIdentify) {
        return true;
    }
    return tf.command == kCmdSmart &&
           (tf.feature == kSmartReadData || tf.feature == kSmartReadThresholds || tf.feature == kSmartReadLog);
}

const uint8_t *Block(FkDiskState *pDisk, int block)
{
    return pDisk->present[block] ? pDisk->blocks[block] : nullptr;
}

// What the disk does with a command.
AtaOut Execute(FkDiskState *pDisk, const AtaTf &tf)
{
    AtaOut out = {false, kStatusGood, 0, tf.nsect, nullptr};
    bool fDone = true;
    switch (tf.command) {
    case kCmdIdentify:
        out.pData = Block(pDisk, FK_DISK_IDENTIFY);
        fDone = out.pData != nullptr;
        break;
    case kCmdPIdentify:
        out.pData = Block(pDisk, FK_DISK_PIDENTIFY);
        fDone = out.pData != nullptr;
        break;
    case kCmdCheckPower:
        out.nsect = static_cast<uint8_t>(pDisk->powerMode);
        break;
    case kCmdStandbyNow:
    case kCmdStandby:
        pDisk->powerMode = 0x00;
        break;
    case kCmdIdleNow:
    case kCmdIdle:
        pDisk->powerMode = 0xFF;
        break;
    case kCmdSmart:
        // A drive refuses SMART commands without the signature registers.
        if (tf.lbam != kSmartLbaMid || tf.lbah != kSmartLbaHigh) {
            fDone = false;
        } else if (tf.feature == kSmartEnable) {
            pDisk->smartOn = 1;
        } else if (tf.feature == kSmartDisable) {
            pDisk->smartOn = 0;
        } else if (!pDisk->smartOn) {
            fDone = false;
        } else if (tf.feature == kSmartReadData) {
            out.pData = Block(pDisk, FK_DISK_SMART_VALUES);
        } else if (tf.feature == kSmartReadThresholds) {
            out.pData = Block(pDisk, FK_DISK_SMART_THRESHOLDS);
        } else if (tf.feature == kSmartReadLog && tf.lbal == kSelfTestLogAddress) {
            out.pData = Block(pDisk, FK_DISK_SELFTEST_LOG);
        }
        if (fDone && tf.feature != kSmartEnable && tf.feature != kSmartDisable) {
            fDone = out.pData != nullptr;
        }
        break;
    default:
        fDone = false;
        break;
    }
    if (!fDone) {
        out = {true, kStatusError, kErrorAbort, tf.nsect, nullptr};
    }
    return out;
}

bool Fail(int *pRet, int err)
{
    errno = err;
    *pRet = -1;
    return true;
}

bool DriveCmd(FkDiskState *pDisk, void *pArg, int *pRet)
{
    FkDiskRequest *pReq = LogRequest(pDisk, FK_REQ_DRIVE_CMD, pArg == nullptr);
    if (pArg == nullptr) {
        pReq->err = EINVAL;
        return Fail(pRet, EINVAL);
    }
    auto *pCmd = static_cast<uint8_t *>(pArg);
    memcpy(pReq->regs, pCmd, 4);
    AtaTf tf = {pCmd[0], pCmd[2], pCmd[1], 0, 0, 0, 0};
    if (tf.command == kCmdSmart) {
        tf = {pCmd[0], pCmd[2], pCmd[3], pCmd[1], kSmartLbaMid, kSmartLbaHigh, 0};
    }
    NoteAta(pReq, tf);
    int err = FaultFor(pDisk, FK_REQ_DRIVE_CMD, tf);
    // The data length must fit the command: one block for data-in, none else.
    if (err == 0 && pCmd[3] != (IsDataIn(tf) ? 1 : 0)) {
        err = EIO;
    }
    if (err != 0) {
        pReq->err = err;
        return Fail(pRet, err);
    }
    AtaOut out = Execute(pDisk, tf);
    if (pCmd[3] == 0 || out.fAborted) {
        pCmd[0] = out.status;
        pCmd[1] = out.error;
        pCmd[2] = out.nsect;
    }
    if (out.fAborted) {
        pReq->err = EIO;
        return Fail(pRet, EIO);
    }
    if (out.pData != nullptr) {
        memcpy(pCmd + 4, out.pData, FK_DISK_BLOCK);
    }
    *pRet = 0;
    return true;
}

bool GetIdentity(FkDiskState *pDisk, void *pArg, int *pRet)
{
    FkDiskRequest *pReq = LogRequest(pDisk, FK_REQ_GET_IDENTITY, pArg == nullptr);
    const uint8_t *pId = Block(pDisk, FK_DISK_IDENTITY);
    if (pId == nullptr) {
        pId = Block(pDisk, FK_DISK_IDENTIFY);
    }
    int err = pArg == nullptr ? EFAULT : pId == nullptr ? ENOMSG : 0;
    if (err != 0) {
        pReq->err = err;
        return Fail(pRet, err);
    }
    memcpy(pArg, pId, FK_DISK_BLOCK);
    *pRet = 0;
    return true;
}

// Descriptor-format sense: key, code and qualifier, and with fRegs the ATA
// return descriptor.
void Sense(sg_io_hdr_t *pHdr, uint8_t key, uint8_t asc, uint8_t ascq, const AtaTf *pTf, const AtaOut *pOut)
{
    uint8_t sb[32] = {0x72, key, asc, ascq};
    size_t cb = 8;
    if (pTf != nullptr) {
        uint8_t *d = sb + 8;
        d[0] = 0x09;  // ATA status return
        d[1] = 0x0C;
        d[3] = pOut->error;
        d[5] = pOut->nsect;
        d[7] = pTf->lbal;
        d[9] = pTf->lbam;
        d[11] = pTf->lbah;
        d[12] = pTf->device;
        d[13] = pOut->status;
        sb[7] = 14;
        cb += 14;
    }
    size_t cbOut = cb < pHdr->mx_sb_len ? cb : pHdr->mx_sb_len;
    if (pHdr->sbp != nullptr && cbOut > 0) {
        memcpy(pHdr->sbp, sb, cbOut);
    }
    pHdr->sb_len_wr = static_cast<unsigned char>(cbOut);
    pHdr->status = kScsiCheckCondition;
    pHdr->masked_status = kScsiCheckCondition >> 1;
    pHdr->driver_status = kDriverSense;
    pHdr->info |= SG_INFO_CHECK;
}

bool SgIo(FkDiskState *pDisk, void *pArg, int *pRet)
{
    FkDiskRequest *pReq = LogRequest(pDisk, FK_REQ_SG_IO, pArg == nullptr);
    if (pArg == nullptr) {
        pReq->err = EFAULT;
        return Fail(pRet, EFAULT);
    }
    auto *pHdr = static_cast<sg_io_hdr_t *>(pArg);
    pReq->interfaceId = pHdr->interface_id;
    pReq->dxferDirection = pHdr->dxfer_direction;
    pReq->dxferLen = pHdr->dxfer_len;
    pReq->cmdLen = pHdr->cmd_len;
    pReq->mxSbLen = pHdr->mx_sb_len;
    pReq->timeout = pHdr->timeout;
    if (pHdr->cmdp != nullptr) {
        memcpy(pReq->cdb, pHdr->cmdp, pHdr->cmd_len < 16 ? pHdr->cmd_len : 16);
    }
    if (pHdr->interface_id != 'S') {
        pReq->err = ENOSYS;
        return Fail(pRet, ENOSYS);
    }
    if (pHdr->cmdp == nullptr || pHdr->cmd_len == 0 || pHdr->cmd_len > 16) {
        pReq->err = EINVAL;
        return Fail(pRet, EINVAL);
    }
    pHdr->status = 0;
    pHdr->masked_status = 0;
    pHdr->msg_status = 0;
    pHdr->sb_len_wr = 0;
    pHdr->host_status = 0;
    pHdr->driver_status = 0;
    pHdr->resid = 0;
    pHdr->duration = 1;
    pHdr->info = 0;
    *pRet = 0;
    const uint8_t *cdb = pReq->cdb;
    if (cdb[0] != kAtaPassThrough16 || pHdr->cmd_len != 16) {
        Sense(pHdr, kSenseIllegal, 0x20, 0x00, nullptr, nullptr);  // invalid command operation code
        return true;
    }
    AtaTf tf = {cdb[14], cdb[4], cdb[6], cdb[8], cdb[10], cdb[12], cdb[13]};
    NoteAta(pReq, tf);
    unsigned protocol = (cdb[1] >> 1) & 0x0F;
    bool fCheck = (cdb[2] & 0x20) != 0;
    bool fDataIn = IsDataIn(tf);
    // The transfer the block asks for must be the one the command makes:
    // PIO or DMA data-in of one block from the device, or none.
    bool fValid = fDataIn ? (protocol == 4 || protocol == 6) && (cdb[2] & 0x0F) == 0x0E &&
                                pHdr->dxfer_direction == SG_DXFER_FROM_DEV && pHdr->dxfer_len >= FK_DISK_BLOCK &&
                                pHdr->dxferp != nullptr && tf.nsect == 1
                          : protocol == 3 && (cdb[2] & 0x03) == 0;
    if (!fValid) {
        Sense(pHdr, kSenseIllegal, 0x24, 0x00, nullptr, nullptr);  // invalid field in the block
        return true;
    }
    if (int err = FaultFor(pDisk, FK_REQ_SG_IO, tf)) {
        pReq->err = err;
        return Fail(pRet, err);
    }
    AtaOut out = Execute(pDisk, tf);
    if (out.pData != nullptr) {
        memcpy(pHdr->dxferp, out.pData, FK_DISK_BLOCK);
        pHdr->resid = static_cast<int>(pHdr->dxfer_len - FK_DISK_BLOCK);
    } else if (fDataIn) {
        pHdr->resid = static_cast<int>(pHdr->dxfer_len);
    }
    if (out.fAborted) {
        Sense(pHdr, kSenseAborted, 0x00, 0x00, &tf, &out);
    } else if (fCheck) {
        Sense(pHdr, kSenseRecovered, 0x00, 0x1D, &tf, &out);  // ATA pass-through information available
    }
    return true;
}

bool Vendor(FkDiskState *pDisk, void *pArg, int *pRet)
{
    FkDiskRequest *pReq = LogRequest(pDisk, FK_REQ_VENDOR, pArg == nullptr);
    if (pArg == nullptr) {
        pReq->err = EINVAL;
        return Fail(pRet, EINVAL);
    }
    auto *pLen = static_cast<uint32_t *>(pArg);
    uint8_t *pData = static_cast<uint8_t *>(pArg) + 2 * sizeof(uint32_t);
    pReq->inLen = pLen[0];
    pReq->outLen = pLen[1];
    memcpy(pReq->vendor, pData, sizeof(pReq->vendor));
    if (pLen[0] < kVendorRegs + 4 || pData[0] != kVendorCode || pData[4] != kVendorCdbLen) {
        pReq->err = EINVAL;
        return Fail(pRet, EINVAL);
    }
    uint8_t *pRegs = pData + kVendorRegs;
    AtaTf tf = {pRegs[0], pRegs[2], pRegs[3], pRegs[1], 0, 0, 0};
    if (tf.command == kCmdSmart) {
        tf.lbam = kSmartLbaMid;
        tf.lbah = kSmartLbaHigh;
    }
    NoteAta(pReq, tf);
    int err = FaultFor(pDisk, FK_REQ_VENDOR, tf);
    if (err == 0 && IsDataIn(tf) && (pLen[1] < kVendorRegs + FK_DISK_BLOCK || pLen[1] > kVendorArea)) {
        err = EINVAL;
    }
    if (err != 0) {
        pReq->err = err;
        return Fail(pRet, err);
    }
    AtaOut out = Execute(pDisk, tf);
    if (out.fAborted) {
        pReq->err = EIO;
        return Fail(pRet, EIO);
    }
    if (out.pData != nullptr) {
        memcpy(pRegs, out.pData, FK_DISK_BLOCK);
    } else {
        pRegs[3] = out.nsect;
    }
    *pRet = 0;
    return true;
}

}  // namespace

bool FkDiskIoctl(int fd, unsigned long req, void *pArg, int *pRet)
{
    if (req != HDIO_DRIVE_CMD && req != HDIO_GET_IDENTITY && req != SG_IO && req != SCSI_IOCTL_SEND_COMMAND) {
        return false;
    }
    FkDiskState *pDisk = MapDisk(fd);
    if (pDisk == nullptr) {
        return false;
    }
    bool fServed = false;
    switch (req) {
    case HDIO_DRIVE_CMD:
        fServed = DriveCmd(pDisk, pArg, pRet);
        break;
    case HDIO_GET_IDENTITY:
        fServed = GetIdentity(pDisk, pArg, pRet);
        break;
    case SG_IO:
        fServed = SgIo(pDisk, pArg, pRet);
        break;
    default:
        fServed = Vendor(pDisk, pArg, pRet);
        break;
    }
    Unmap(pDisk);
    return fServed;
}
