// MTD flash, the board-control device and the private system calls.
//
// The partitions are regular files; what the appliance's kernel does on
// them is done here: device information, erase to 0xFF, lock and unlock,
// the private resize and flash-directory requests, and NOR writes (a write
// can only clear bits, so a missing erase shows up as a verify failure).
// Internal file access uses raw system calls, so it never meets the
// preloaded wrappers or their faults.
#include <endian.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <mtd/mtd-user.h>

#include "fakekernel_internal.h"
#include "fk_flash_state.h"

namespace {

// The private requests, built for this architecture from their layouts.
struct FkMtdResize {
    uint32_t start;
    uint32_t size;
};
struct FkMtdFisEntry {
    // Compared over at most 16 bytes by FisEntry, so a name that fills the field needs no
    // terminating NUL.
    char name[16];
    uint32_t flashBase;
    uint32_t size;
    uint32_t dataLen;
};
struct FkBiosAutoPowerOn {
    // The caller fills in the request word, and BiosRequest hands the same record back with the
    // answer word set.
    uint32_t request;
    uint32_t answer;
};
struct FkMsysPart {
    uint32_t size;
    uint32_t dataLen;
};
struct FkMsysTable {
    FkMsysPart part[FK_FLASH_PARTS];
};
struct FkMsysUnits {
    uint32_t units[FK_FLASH_PARTS];
};
// The ioctl numbers below encode the size of their argument, so a changed layout would change the
// request number and callers' requests would no longer match. FkMtdFisEntry is 16 + 4 + 4 + 4 = 28
// bytes.
static_assert(sizeof(FkMtdResize) == 8 && sizeof(FkMtdFisEntry) == 28 && sizeof(FkBiosAutoPowerOn) == 8);
static_assert(sizeof(FkMsysTable) == 64 && sizeof(FkMsysUnits) == 32);

constexpr unsigned long kMtdResize = _IOW('M', 0x16, FkMtdResize);
constexpr unsigned long kMtdFisEntry = _IOW('M', 0x17, FkMtdFisEntry);
constexpr unsigned long kBiosAutoPowerOn = _IOWR('K', 0x17, FkBiosAutoPowerOn);
constexpr unsigned long kMsysGetPartitions = _IOR('M', 0x1a, FkMsysTable);
constexpr unsigned long kMsysFormat = _IOW('M', 0x18, uint32_t);
constexpr unsigned long kMsysPartition = _IOW('M', 0x19, FkMsysUnits);
constexpr unsigned long kBiosCapability = _IOR('K', 0x29, uint32_t);

// Largest piece moved at once. It sizes both the static 0xFF buffer of FillErased and the stack
// buffer of FkFlashWrite.
constexpr size_t kChunk = 16384;

FkFlashState *g_pFlash;
// Set once a lookup has begun, so a process without a state file doesn't try to open it again on
// each call. FkFlashForget and FkFlashRescan clear it.
int g_flashTried;

long Raw(long n, long a1 = 0, long a2 = 0, long a3 = 0, long a4 = 0)
{
    return FkRealSyscall(n, a1, a2, a3, a4, 0, 0);
}

// Maps the shared state on first use and returns the cached mapping afterwards. The result is null
// when the file is missing, too short, or carries another magic or version.
FkFlashState *Flash()
{
    if (g_pFlash != nullptr || __atomic_load_n(&g_flashTried, __ATOMIC_ACQUIRE)) {
        return g_pFlash;
    }
    // Set before the file is opened: a call that reaches Flash again while this lookup runs gets
    // null instead of starting a second lookup.
    __atomic_store_n(&g_flashTried, 1, __ATOMIC_RELEASE);
    int fd = static_cast<int>(Raw(SYS_openat, AT_FDCWD, reinterpret_cast<long>(FK_FLASH_STATE_PATH),
                                  O_RDWR | O_CLOEXEC));
    if (fd < 0) {
        return nullptr;
    }
    struct stat st;
    void *p = MAP_FAILED;
    // A file shorter than the structure is refused, because touching mapped pages past the end of
    // a file raises SIGBUS.
    if (fstat(fd, &st) == 0 && static_cast<size_t>(st.st_size) >= sizeof(FkFlashState)) {
        p = reinterpret_cast<void *>(FkRealSyscall(SYS_mmap, 0, sizeof(FkFlashState), PROT_READ | PROT_WRITE,
                                                   MAP_SHARED, fd, 0));
    }
    // The mapping stays valid after its descriptor is closed.
    Raw(SYS_close, fd);
    if (p == MAP_FAILED) {
        return nullptr;
    }
    auto *pFlash = static_cast<FkFlashState *>(p);
    if (pFlash->magic != FK_FLASH_MAGIC || pFlash->version != FK_FLASH_VERSION) {
        Raw(SYS_munmap, reinterpret_cast<long>(p), sizeof(FkFlashState));
        return nullptr;
    }
    g_pFlash = pFlash;
    return g_pFlash;
}

// Partition index of the file, or -1. Identity is device plus inode, so a partition file that is
// replaced rather than rewritten in place is no longer recognised.
int PartOf(const struct stat &st)
{
    FkFlashState *pFlash = Flash();
    if (pFlash == nullptr || !S_ISREG(st.st_mode)) {
        return -1;
    }
    for (int i = 0; i < FK_FLASH_PARTS; i++) {
        const FkFlashPart &part = pFlash->parts[i];
        if (part.present && part.dev == st.st_dev && part.ino == st.st_ino) {
            return i;
        }
    }
    return -1;
}

bool IsBios(const struct stat &st)
{
    FkFlashState *pFlash = Flash();
    return pFlash != nullptr && pFlash->biosPresent && S_ISREG(st.st_mode) && pFlash->biosDev == st.st_dev &&
           pFlash->biosIno == st.st_ino;
}

// Cheap test made before the stat calls of the entry points below, so a process with no flash laid
// out skips them.
bool AnyDevice()
{
    FkFlashState *pFlash = Flash();
    if (pFlash == nullptr) {
        return false;
    }
    if (pFlash->biosPresent) {
        return true;
    }
    for (const FkFlashPart &part : pFlash->parts) {
        if (part.present) {
            return true;
        }
    }
    return false;
}

// Sets errno and the ioctl's result together, and returns -1 so that a handler can refuse in one
// statement. FkMtdIoctl ignores the returned value; its caller gets *pRet.
int Fail(int err, int *pRet)
{
    errno = err;
    *pRet = -1;
    return -1;
}

bool Writable(int fd)
{
    int flags = fcntl(fd, F_GETFL);
    // The access mode is a field, not a set of flags, and O_RDONLY is 0, so it has to be masked
    // out and compared. A failed fcntl counts as not writable.
    return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY;
}

// A descriptor of the same file open for reading: the caller's may be
// write-only, as dd opens its output.
int ReadFd(int fd)
{
    char szPath[64];
    snprintf(szPath, sizeof(szPath), "/proc/self/fd/%d", fd);
    // Opening through /proc gives a new open file with its own access mode, which dup would not.
    // The caller closes it.
    return static_cast<int>(Raw(SYS_openat, AT_FDCWD, reinterpret_cast<long>(szPath), O_RDONLY | O_CLOEXEC));
}

// Carries on after short writes until cb bytes are stored. The position is passed explicitly, so
// the descriptor's own offset stays where it was; a write of zero bytes is turned into EIO to end
// the loop.
bool PwriteAll(int fd, const void *pBuf, size_t cb, off_t off)
{
    const char *p = static_cast<const char *>(pBuf);
    while (cb > 0) {
        long n = Raw(SYS_pwrite64, fd, reinterpret_cast<long>(p), static_cast<long>(cb), off);
        if (n <= 0) {
            if (n == 0) {
                errno = EIO;
            }
            return false;
        }
        p += n;
        cb -= static_cast<size_t>(n);
        off += n;
    }
    return true;
}

// Counterpart of PwriteAll. Reaching the end of the file before cb bytes is a failure with EIO, so
// callers keep the range inside the partition.
bool PreadAll(int fd, void *pBuf, size_t cb, off_t off)
{
    char *p = static_cast<char *>(pBuf);
    while (cb > 0) {
        long n = Raw(SYS_pread64, fd, reinterpret_cast<long>(p), static_cast<long>(cb), off);
        if (n <= 0) {
            if (n == 0) {
                errno = EIO;
            }
            return false;
        }
        p += n;
        cb -= static_cast<size_t>(n);
        off += n;
    }
    return true;
}

// NOR: a bit only goes from 1 to 0, so the flash keeps old AND new.
void AndInto(unsigned char *pOld, const unsigned char *pNew, size_t cb)
{
    // Works in 8-byte words, through memcpy because the caller's data may be unaligned. Old 0xF0
    // with new 0x3C leaves 0x30, so reading back shows a difference from what was written.
    size_t i = 0;
    for (; i + 8 <= cb; i += 8) {
        uint64_t a, b;
        memcpy(&a, pOld + i, 8);
        memcpy(&b, pNew + i, 8);
        a &= b;
        memcpy(pOld + i, &a, 8);
    }
    // The tail shorter than a word: for 19 bytes, the loop above covers 0 to 15 and this one 16 to
    // 18.
    for (; i < cb; i++) {
        pOld[i] &= pNew[i];
    }
}

// Writes 0xFF over [off, end). An empty range succeeds without a write.
bool FillErased(int fd, off_t off, off_t end)
{
    static unsigned char s_ff[kChunk];
    if (s_ff[0] != 0xFF) {
        memset(s_ff, 0xFF, sizeof(s_ff));
    }
    while (off < end) {
        // The last piece may be shorter: 40000 bytes go out as 16384, 16384 and 7232.
        size_t cb = end - off < static_cast<off_t>(kChunk) ? static_cast<size_t>(end - off) : kChunk;
        if (!PwriteAll(fd, s_ff, cb, off)) {
            return false;
        }
        off += static_cast<off_t>(cb);
    }
    return true;
}

// A range request must lie inside the partition and, for an erase, on
// erase-block boundaries, as the MTD layer demands.
bool RangeOk(const erase_info_user &range, off_t size, uint32_t eraseSize, bool aligned)
{
    // Summed in 64 bits: start 0xFFFF0000 with length 0x20000 would wrap to 0x10000 in 32 bits and
    // pass as a small range.
    uint64_t end = static_cast<uint64_t>(range.start) + range.length;
    if (range.length == 0 || end > static_cast<uint64_t>(size)) {
        return false;
    }
    // An erase size of 0 turns the alignment check off and also keeps the remainders from dividing
    // by zero. With 0x20000-byte blocks, a length of 0x30000 is refused.
    return !aligned || eraseSize == 0 || (range.start % eraseSize == 0 && range.length % eraseSize == 0);
}

int Erase(int fd, int part, const struct stat &st, const erase_info_user &range, int *pRet)
{
    FkFlashState *pFlash = Flash();
    // The range is judged before the lock, so a bad range on a locked partition answers EINVAL,
    // not EROFS.
    if (!RangeOk(range, st.st_size, pFlash->eraseSize, true)) {
        return Fail(EINVAL, pRet);
    }
    if (pFlash->parts[part].locked) {
        return Fail(EROFS, pRet);
    }
    if (!FillErased(fd, range.start, static_cast<off_t>(range.start) + range.length)) {
        return Fail(EIO, pRet);
    }
    return *pRet = 0;
}

// Changes the length of the partition's file and records its new start. No data moves: start ends
// up only in flashBase.
int Resize(int fd, int part, const struct stat &st, const FkMtdResize &req, int *pRet)
{
    FkFlashState *pFlash = Flash();
    uint32_t cbErase = pFlash->eraseSize;
    if (req.size == 0 || (cbErase != 0 && (req.start % cbErase != 0 || req.size % cbErase != 0))) {
        return Fail(EINVAL, pRet);
    }
    if (Raw(SYS_ftruncate, fd, req.size) != 0) {
        return Fail(errno, pRet);
    }
    // ftruncate grows a file with zero bytes, but new flash must read as erased; NOR writes could
    // not set those bits again. st still holds the size from before the change.
    if (req.size > st.st_size && !FillErased(fd, st.st_size, req.size)) {
        return Fail(EIO, pRet);
    }
    pFlash->parts[part].flashBase = req.start;
    return *pRet = 0;
}

void PutBe32(unsigned char *p, uint32_t v)
{
    // The directory stores its numbers big-endian whatever the host: 0x00020000 becomes the bytes
    // 00 02 00 00.
    v = htobe32(v);
    memcpy(p, &v, 4);
}

// Rewrites flash base, size and data length of the named record; the
// directory ends at the first record that begins with 0xFF.
int FisEntry(int fd, const struct stat &st, const FkMtdFisEntry &req, int *pRet)
{
    int fdRead = ReadFd(fd);
    if (fdRead < 0) {
        return Fail(EIO, pRet);
    }
    // Stands when the directory ends, by an erased record or by the end of the file, before the
    // name is found.
    int err = ENOENT;
    unsigned char rec[FK_FLASH_RECORD];
    for (off_t off = 0; off + FK_FLASH_RECORD <= st.st_size; off += FK_FLASH_RECORD) {
        if (!PreadAll(fdRead, rec, sizeof(rec), off)) {
            err = EIO;
            break;
        }
        if (rec[0] == 0xFF) {
            break;
        }
        if (strncmp(reinterpret_cast<const char *>(rec), req.name, sizeof(req.name)) != 0) {
            continue;
        }
        // The three fields are patched into the record just read, so its other bytes go back
        // unchanged.
        PutBe32(rec + 16, req.flashBase);
        PutBe32(rec + 24, req.size);
        PutBe32(rec + 32, req.dataLen);
        // Written directly rather than through FkFlashWrite, so bits may go from 0 to 1 here
        // without an erase.
        err = PwriteAll(fd, rec, sizeof(rec), off) ? 0 : EIO;
        break;
    }
    Raw(SYS_close, fdRead);
    return err != 0 ? Fail(err, pRet) : (*pRet = 0);
}

// Sets partition i's file to cb erased bytes.
bool MsysLayPart(int i, uint32_t cb)
{
    char szPath[32];
    snprintf(szPath, sizeof(szPath), "/dev/mtd%d", i);
    int fd = static_cast<int>(Raw(SYS_openat, AT_FDCWD, reinterpret_cast<long>(szPath), O_RDWR | O_CLOEXEC));
    if (fd < 0) {
        return false;
    }
    // Cut to nothing first, so no old content survives, then extended and filled with 0xFF. The
    // file is changed in place, which keeps its inode and with it PartOf's recognition. It must
    // already exist, as the open doesn't create it.
    bool ok = Raw(SYS_ftruncate, fd, 0) == 0 && Raw(SYS_ftruncate, fd, cb) == 0 && FillErased(fd, 0, cb);
    Raw(SYS_close, fd);
    return ok;
}

// The single-device flash driver's requests on "/dev/mtd0".
int MsysRequest(int fd, unsigned long req, void *pArg, int *pRet)
{
    if (int err = FkCheckFd(FK_OP_IOCTL, fd)) {
        return Fail(err, pRet);
    }
    FkFlashState *pFlash = Flash();
    // Answered ahead of the write check, so a read-only descriptor can list the partitions.
    if (req == kMsysGetPartitions) {
        FkMsysTable table;
        for (int i = 0; i < FK_FLASH_PARTS; i++) {
            table.part[i].size = pFlash->msysPartUnits[i] * FK_MSYS_UNIT;
            table.part[i].dataLen = pFlash->msysDataLen[i];
        }
        memcpy(pArg, &table, sizeof(table));
        return *pRet = 0;
    }
    if (!Writable(fd)) {
        return Fail(EPERM, pRet);
    }
    if (req == kMsysFormat) {
        uint32_t units;
        memcpy(&units, pArg, sizeof(units));
        if (units == 0 || units > FK_MSYS_UNITS) {
            return Fail(EINVAL, pRet);
        }
        for (int i = 0; i < FK_FLASH_PARTS; i++) {
            if (!MsysLayPart(i, 0)) {
                return Fail(EIO, pRet);
            }
            pFlash->msysPartUnits[i] = 0;
            pFlash->msysDataLen[i] = 0;
            pFlash->parts[i].flashBase = 0;
        }
        // Recorded once the eight files are emptied. From here on a partition request can be
        // accepted.
        pFlash->msysUnits = units;
        pFlash->nMsysFormats++;
        return *pRet = 0;
    }
    // MtdRequest forwards three requests, so what is left here is kMsysPartition.
    FkMsysUnits parts;
    memcpy(&parts, pArg, sizeof(parts));
    // 64 bits wide, so eight 32-bit counts cannot wrap around and slip under the limit.
    uint64_t sum = 0;
    for (uint32_t units : parts.units) {
        sum += units;
    }
    // Only a formatted flash is partitioned, and only into what it holds.
    if (pFlash->msysUnits == 0 || sum > pFlash->msysUnits) {
        return Fail(EINVAL, pRet);
    }
    // Partitions lie back to back: counts of 2 and 3 units put the first at 0, the second at 32768
    // and the third at 81920.
    uint32_t base = 0;
    for (int i = 0; i < FK_FLASH_PARTS; i++) {
        if (!MsysLayPart(i, parts.units[i] * FK_MSYS_UNIT)) {
            return Fail(EIO, pRet);
        }
        pFlash->msysPartUnits[i] = parts.units[i];
        pFlash->msysDataLen[i] = 0;
        pFlash->parts[i].flashBase = base;
        base += parts.units[i] * FK_MSYS_UNIT;
    }
    pFlash->nMsysPartitions++;
    return *pRet = 0;
}

// Answers a request on a partition. Unknown requests are refused first, then armed faults apply,
// then MEMGETINFO is served, and the rest need a writable descriptor. Flash() is non-null here,
// because part came from PartOf.
int MtdRequest(int fd, int part, unsigned long req, void *pArg, int *pRet)
{
    if (part == 0 && Flash()->msysPresent &&
        (req == kMsysGetPartitions || req == kMsysFormat || req == kMsysPartition)) {
        return MsysRequest(fd, req, pArg, pRet);
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        return Fail(errno, pRet);
    }
    if (req != MEMGETINFO && req != MEMERASE && req != MEMLOCK && req != MEMUNLOCK && req != kMtdResize &&
        req != kMtdFisEntry) {
        return Fail(ENOTTY, pRet);  // what a character device answers to terminal and file requests
    }
    // Erase, lock and unlock have fault operations of their own; information, resize and directory
    // requests share FK_OP_IOCTL.
    FkOp op = req == MEMERASE ? FK_OP_ERASE : req == MEMLOCK ? FK_OP_LOCK : req == MEMUNLOCK ? FK_OP_UNLOCK : FK_OP_IOCTL;
    if (int err = FkCheckFd(op, fd)) {
        return Fail(err, pRet);
    }
    if (req == MEMGETINFO) {
        mtd_info_user info;
        memset(&info, 0, sizeof(info));
        info.type = MTD_NORFLASH;
        info.flags = MTD_CAP_NORFLASH;
        info.size = static_cast<uint32_t>(st.st_size);
        info.erasesize = Flash()->eraseSize;
        info.writesize = 1;
        memcpy(pArg, &info, sizeof(info));
        return *pRet = 0;
    }
    // The MTD layer refuses the changing requests on a descriptor opened read-only.
    if (!Writable(fd)) {
        return Fail(EPERM, pRet);
    }
    if (req == kMtdResize) {
        FkMtdResize resize;
        memcpy(&resize, pArg, sizeof(resize));
        return Resize(fd, part, st, resize, pRet);
    }
    if (req == kMtdFisEntry) {
        FkMtdFisEntry entry;
        memcpy(&entry, pArg, sizeof(entry));
        return FisEntry(fd, st, entry, pRet);
    }
    // Erase, lock and unlock remain, and they carry the same range structure.
    erase_info_user range;
    memcpy(&range, pArg, sizeof(range));
    if (req == MEMERASE) {
        return Erase(fd, part, st, range, pRet);
    }
    if (!RangeOk(range, st.st_size, 0, false)) {
        return Fail(EINVAL, pRet);
    }
    // The lock is one flag per partition, so a valid range of whatever length locks or unlocks the
    // whole of it.
    Flash()->parts[part].locked = req == MEMLOCK ? 1 : 0;
    return *pRet = 0;
}

int BiosRequest(int fd, unsigned long req, void *pArg, int *pRet)
{
    FkFlashState *pFlash = Flash();
    if (req != kBiosAutoPowerOn && req != kBiosCapability) {
        return Fail(ENOTTY, pRet);
    }
    if (int err = FkCheckFd(FK_OP_IOCTL, fd)) {
        return Fail(err, pRet);
    }
    if (req == kBiosCapability) {
        // Atomic because several processes share the mapping. Counted before the configured errno
        // is looked at, so calls that fail with it are included.
        __atomic_add_fetch(&pFlash->nBiosCapabilityCalls, 1, __ATOMIC_ACQ_REL);
        if (pFlash->biosCapabilityErr != 0) {
            return Fail(pFlash->biosCapabilityErr, pRet);
        }
        uint32_t v = pFlash->biosCapability;
        memcpy(pArg, &v, sizeof(v));
        return *pRet = 0;
    }
    FkBiosAutoPowerOn rec;
    memcpy(&rec, pArg, sizeof(rec));
    __atomic_add_fetch(&pFlash->nBiosCalls, 1, __ATOMIC_ACQ_REL);
    pFlash->lastBiosRequest = rec.request;
    // The first used entry with the same request word decides. When it holds an errno, the
    // caller's record is left as it was.
    for (const FkBiosAnswer &a : pFlash->bios) {
        if (a.used && a.request == rec.request) {
            if (a.err != 0) {
                return Fail(a.err, pRet);
            }
            rec.answer = a.answer;
            memcpy(pArg, &rec, sizeof(rec));
            return *pRet = 0;
        }
    }
    if (pFlash->biosUnknownErr != 0) {
        return Fail(pFlash->biosUnknownErr, pRet);
    }
    rec.answer = 0;
    memcpy(pArg, &rec, sizeof(rec));
    return *pRet = 0;
}

}  // namespace

void FkFlashForget()
{
    // The old mapping is dropped without being unmapped; the next call of Flash opens and maps the
    // file afresh.
    __atomic_store_n(&g_pFlash, nullptr, __ATOMIC_RELEASE);
    __atomic_store_n(&g_flashTried, 0, __ATOMIC_RELEASE);
}

// Called by the test helper once it has created the state file, so a
// process that looked for it before sees it.
extern "C" __attribute__((visibility("default"))) void FkFlashRescan(void)
{
    // A mapping already in use is kept, since Flash returns it before looking at this flag.
    __atomic_store_n(&g_flashTried, 0, __ATOMIC_RELEASE);
}

int FkFlashPartFd(int fd)
{
    if (!AnyDevice()) {
        return -1;
    }
    struct stat st;
    return fstat(fd, &st) == 0 ? PartOf(st) : -1;
}

int FkFlashPartAt(int dirfd, const char *szPath)
{
    if (szPath == nullptr || !AnyDevice()) {
        return -1;
    }
    struct stat st;
    // Flags of 0 follow symbolic links, so a link to a partition file counts as the partition.
    return fstatat(dirfd, szPath, &st, 0) == 0 ? PartOf(st) : -1;
}

ssize_t FkFlashWrite(int part, int fd, const void *pBuf, size_t cb, off_t off)
{
    FkFlashState *pFlash = Flash();
    struct stat st;
    if (pFlash == nullptr || fstat(fd, &st) != 0) {
        return -1;
    }
    if (pFlash->parts[part].locked) {
        errno = EROFS;
        return -1;
    }
    // A negative off means write at the descriptor's own position and advance it, as write does;
    // otherwise the position is given, as for pwrite.
    off_t pos = off >= 0 ? off : lseek(fd, 0, SEEK_CUR);
    if (pos < 0) {
        return -1;
    }
    // Tested before the end of the partition, so an empty write there returns 0 instead of ENOSPC.
    if (cb == 0) {
        return 0;
    }
    if (pos >= st.st_size) {
        errno = ENOSPC;
        return -1;
    }
    // A partition doesn't grow by being written. With 65536 bytes, 1000 bytes at 65000 store 536,
    // and a next write at 65536 gets ENOSPC.
    size_t cbTotal = cb < static_cast<size_t>(st.st_size - pos) ? cb : static_cast<size_t>(st.st_size - pos);
    bool fPlain = pFlash->msysPresent != 0;
    int flags = fcntl(fd, F_GETFL);
    // The NOR path has to read the old bytes first, so it needs a descriptor of its own unless the
    // caller's is open for both. Plain writes read nothing.
    bool fOwnRead = !fPlain && (flags < 0 || (flags & O_ACCMODE) != O_RDWR);
    int fdRead = fOwnRead ? ReadFd(fd) : fd;
    if (fdRead < 0) {
        errno = EIO;
        return -1;
    }
    const unsigned char *pNew = static_cast<const unsigned char *>(pBuf);
    alignas(8) unsigned char old[kChunk];
    bool ok = true;
    for (size_t done = 0; ok && done < cbTotal;) {
        size_t n = cbTotal - done < kChunk ? cbTotal - done : kChunk;
        off_t at = pos + static_cast<off_t>(done);
        if (fPlain) {
            ok = PwriteAll(fd, pNew + done, n, at);
        } else {
            ok = PreadAll(fdRead, old, n, at);
            if (ok) {
                AndInto(old, pNew + done, n);
            }
            ok = ok && PwriteAll(fd, old, n, at);
        }
        done += n;
    }
    // Saved because closing the read descriptor may change errno.
    int err = errno;
    if (fOwnRead) {
        Raw(SYS_close, fdRead);
    }
    if (!ok) {
        errno = err;
        return -1;
    }
    // The positional writes above left the offset alone, so it is moved here by the bytes stored.
    if (off < 0 && lseek(fd, pos + static_cast<off_t>(cbTotal), SEEK_SET) < 0) {
        return -1;
    }
    if (fPlain) {
        uint64_t end = static_cast<uint64_t>(pos) + cbTotal;
        // A high-water mark: after 4096 bytes at 0, rewriting 100 bytes at 50 leaves it at 4096.
        // Laying the partition anew resets it.
        if (end > pFlash->msysDataLen[part]) {
            pFlash->msysDataLen[part] = static_cast<uint32_t>(end);
        }
    }
    return static_cast<ssize_t>(cbTotal);
}

// Returns true when the request was answered here, with the result in *pRet and errno set on
// failure; false leaves the request to the caller.
bool FkMtdIoctl(int fd, unsigned long req, void *pArg, int *pRet)
{
    if (!AnyDevice()) {
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        return false;
    }
    int part = PartOf(st);
    if (part >= 0) {
        MtdRequest(fd, part, req, pArg, pRet);
        return true;
    }
    if (IsBios(st)) {
        BiosRequest(fd, req, pArg, pRet);
        return true;
    }
    return false;
}

bool FkSyscall(long n, const long *pArgs, long *pRet)
{
    if (n != FK_SYS_UTIME && n != FK_SYS_ATTR && n != FK_SYS_MTD_BUFFER) {
        return false;
    }
    FkFlashState *pFlash = Flash();
    if (pFlash == nullptr) {
        // A kernel without the appliance's calls.
        errno = ENOSYS;
        *pRet = -1;
        return true;
    }
    int err = n == FK_SYS_UTIME ? pFlash->sysErr402 : n == FK_SYS_ATTR ? pFlash->sysErr403 : pFlash->sysErr405;
    // The fetched value is this call's own slot, even with several processes calling at once.
    // Calls past the 64th are counted but not logged.
    uint32_t i = __atomic_fetch_add(&pFlash->nSysCalls, 1, __ATOMIC_ACQ_REL);
    if (i < FK_SYSCALL_LOG) {
        FkSysCall &call = pFlash->sysCalls[i];
        // Also supplies the terminator of szPath: the copies below fill at most 255 bytes, and
        // readlinkat adds none.
        memset(&call, 0, sizeof(call));
        call.n = n;
        for (int a = 0; a < 6; a++) {
            call.args[a] = pArgs[a];
        }
        if ((n == FK_SYS_UTIME || n == FK_SYS_ATTR) && pArgs[0] != 0) {
            const char *szArg = reinterpret_cast<const char *>(pArgs[0]);
            // A held descriptor's name is recorded as the file it names.
            const ssize_t cb = strncmp(szArg, "/proc/self/fd/", 14) == 0
                                   ? Raw(SYS_readlinkat, AT_FDCWD, reinterpret_cast<long>(szArg),
                                         reinterpret_cast<long>(call.szPath), sizeof(call.szPath) - 1)
                                   : -1;
            // Reached for ordinary paths and also when the link could not be read; the path is
            // then logged as passed.
            if (cb < 0) {
                strncpy(call.szPath, szArg, sizeof(call.szPath) - 1);
            }
        }
        if (n == FK_SYS_UTIME && pArgs[1] != 0) {
            memcpy(call.times, reinterpret_cast<const void *>(pArgs[1]), sizeof(call.times));
        }
        call.err = err;
    }
    if (err != 0) {
        errno = err;
        *pRet = -1;
    } else {
        *pRet = 0;
        // Takes effect only when the call is to succeed, so a configured errno leaves the file's
        // recorded time alone. The first of the two times is the one passed on.
        if (n == FK_SYS_UTIME && pArgs[0] != 0 && pArgs[1] != 0) {
            int32_t times[2];
            memcpy(times, reinterpret_cast<const void *>(pArgs[1]), sizeof(times));
            FkSmbTime4Set(reinterpret_cast<const char *>(pArgs[0]), static_cast<uint32_t>(times[0]));
        }
        if (n == FK_SYS_ATTR && pArgs[0] != 0) {
            FkSmbVisibilitySet(reinterpret_cast<const char *>(pArgs[0]), pArgs[1]);
        }
    }
    return true;
}
