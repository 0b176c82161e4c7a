#include "flash_harness.h"

#include <dlfcn.h>
#include <endian.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ostream>

#include "harness.h"

namespace orvatest {

namespace {

// Null until Map succeeds, then kept for the life of the process. A forked child inherits the
// shared mapping and sees the same state.
FkFlashState *g_pFlash;

// Tells the stand-in kernel of this process to look for the state file
// again (it may have looked before the file existed).
void Rescan()
{
    auto pfn = reinterpret_cast<void (*)(void)>(dlsym(RTLD_DEFAULT, "FkFlashRescan"));
    if (pfn == nullptr) {
        ADD_FAILURE() << "the stand-in kernel is not loaded (not in an appliance root?)";
        return;
    }
    pfn();
}

// Returns the mapped state, or null after recording a test failure; the pointer is stored only on
// success, so a later call tries again. A state file that already exists is joined as it is, not
// reset.
FkFlashState *Map()
{
    if (g_pFlash != nullptr) {
        return g_pFlash;
    }
    if (!FileExists(FK_FLASH_STATE_PATH)) {
        // Built beside and renamed, so no process ever maps half a state.
        FkFlashState init;
        memset(&init, 0, sizeof(init));
        init.magic = FK_FLASH_MAGIC;
        init.version = FK_FLASH_VERSION;
        init.eraseSize = 0x10000;
        init.sysErr402 = init.sysErr403 = init.sysErr405 = ENOSYS;
        std::string tmp = std::string(FK_FLASH_STATE_PATH) + ".new";
        WriteFile(tmp, std::string(reinterpret_cast<const char *>(&init), sizeof(init)), 0666);
        if (rename(tmp.c_str(), FK_FLASH_STATE_PATH) != 0) {
            ADD_FAILURE() << "rename " << tmp << ": " << strerror(errno);
            return nullptr;
        }
    }
    int fd = open(FK_FLASH_STATE_PATH, O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        ADD_FAILURE() << "open " << FK_FLASH_STATE_PATH << ": " << strerror(errno);
        return nullptr;
    }
    void *p = mmap(nullptr, sizeof(FkFlashState), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    // The mapping stays valid once the descriptor is closed.
    close(fd);
    if (p == MAP_FAILED) {
        ADD_FAILURE() << "mmap " << FK_FLASH_STATE_PATH << ": " << strerror(errno);
        return nullptr;
    }
    g_pFlash = static_cast<FkFlashState *>(p);
    Rescan();
    return g_pFlash;
}

// Copies through memcpy because the offset need not be aligned; the caller makes sure four bytes
// are there.
uint32_t GetBe32(const std::string &s, size_t off)
{
    uint32_t v;
    memcpy(&v, s.data() + off, 4);
    return be32toh(v);
}

void PutBe32(std::string &s, size_t off, uint32_t v)
{
    v = htobe32(v);
    memcpy(&s[off], &v, 4);
}

}  // namespace

FkFlashState *FlashState()
{
    return Map();
}

std::string FlashDevice(int mtd)
{
    return "/dev/mtd" + std::to_string(mtd);
}

// Partition i becomes the file FlashDevice(i). Slots past the end of parts lose their file and
// stay absent, so a shorter layout leaves nothing of a longer one before it.
void FlashLayout(const std::vector<FlashPartition> &parts, uint32_t eraseSize)
{
    FkFlashState *pFlash = Map();
    ASSERT_NE(pFlash, nullptr);
    ASSERT_LE(parts.size(), static_cast<size_t>(FK_FLASH_PARTS));
    // Forget the old partitions first, so the files are written as plain files.
    for (FkFlashPart &part : pFlash->parts) {
        part.present = 0;
    }
    pFlash->eraseSize = eraseSize;
    // A plain layout ends an earlier Msys one; MsysFlashLayout raises the flag again after its
    // call here.
    pFlash->msysPresent = 0;
    for (int i = 0; i < FK_FLASH_PARTS; i++) {
        std::string dev = FlashDevice(i);
        unlink(dev.c_str());
        if (static_cast<size_t>(i) >= parts.size()) {
            continue;
        }
        const FlashPartition &part = parts[i];
        ASSERT_LE(part.data.size(), part.size) << dev;
        std::string bytes = part.data;
        // Fills the rest with 0xff, as erased flash reads: 3 bytes of data in a 0x10000 partition
        // are followed by 0xfffd such bytes.
        bytes.resize(part.size, '\xff');
        WriteFile(dev, bytes, 0600);
        struct stat st;
        // Must follow the write: the old file was unlinked, so the identity to register is that of
        // the new one.
        ASSERT_EQ(stat(dev.c_str(), &st), 0) << dev;
        FkFlashPart &slot = pFlash->parts[i];
        slot.dev = st.st_dev;
        slot.ino = st.st_ino;
        slot.flashBase = part.flashBase;
        slot.locked = part.locked ? 1 : 0;
        // Stored last with release order, so a reader that loads the flag with acquire and finds
        // it set also sees the fields above.
        __atomic_store_n(&slot.present, 1, __ATOMIC_RELEASE);
    }
}

void MsysFlashLayout(const std::vector<MsysPartition> &parts)
{
    // The exact count lets the loop below fill every unit slot, leaving none from an earlier
    // layout.
    ASSERT_EQ(parts.size(), static_cast<size_t>(FK_FLASH_PARTS));
    std::vector<FlashPartition> layout;
    uint32_t base = 0;
    for (const MsysPartition &part : parts) {
        // Partitions lie end to end: sizes of 2 and 3 units give bases of 0 and 2 units, and the
        // next starts at 5.
        layout.push_back({part.units * FK_MSYS_UNIT, part.data, base});
        base += part.units * FK_MSYS_UNIT;
    }
    FlashLayout(layout, FK_MSYS_UNIT);
    FkFlashState *pFlash = Map();
    ASSERT_NE(pFlash, nullptr);
    for (size_t i = 0; i < parts.size(); i++) {
        pFlash->msysPartUnits[i] = parts[i].units;
        pFlash->msysDataLen[i] = static_cast<uint32_t>(parts[i].data.size());
    }
    pFlash->msysUnits = FK_MSYS_UNITS;
    pFlash->nMsysFormats = pFlash->nMsysPartitions = 0;
    // Raised only after the unit counts, data lengths and counters are in place, since it
    // announces them.
    __atomic_store_n(&pFlash->msysPresent, 1, __ATOMIC_RELEASE);
}

std::vector<uint32_t> MsysUnits()
{
    FkFlashState *pFlash = Map();
    if (pFlash == nullptr) {
        return {};
    }
    return std::vector<uint32_t>(pFlash->msysPartUnits, pFlash->msysPartUnits + FK_FLASH_PARTS);
}

bool operator==(const FisRecord &a, const FisRecord &b)
{
    return a.name == b.name && a.flashBase == b.flashBase && a.memBase == b.memBase && a.size == b.size &&
           a.entry == b.entry && a.dataLen == b.dataLen;
}

// Lets gtest print a record when a comparison fails; the closing std::dec puts the stream back to
// decimal.
std::ostream &operator<<(std::ostream &os, const FisRecord &r)
{
    return os << "{\"" << r.name << "\", base 0x" << std::hex << r.flashBase << ", mem 0x" << r.memBase
              << ", size 0x" << r.size << ", entry 0x" << r.entry << ", datalen 0x" << r.dataLen << std::dec << "}";
}

// Each record is FK_FLASH_RECORD bytes: the name in the first 16, five big-endian words from
// offset 16 to 35, zeros elsewhere. A name of 16 bytes or more fills its field with no terminator,
// and the excess is cut.
std::string FisDirectory(const std::vector<FisRecord> &records)
{
    std::string bytes;
    for (const FisRecord &r : records) {
        std::string rec(FK_FLASH_RECORD, '\0');
        memcpy(&rec[0], r.name.data(), r.name.size() < 16 ? r.name.size() : 16);
        PutBe32(rec, 16, r.flashBase);
        PutBe32(rec, 20, r.memBase);
        PutBe32(rec, 24, r.size);
        PutBe32(rec, 28, r.entry);
        PutBe32(rec, 32, r.dataLen);
        bytes += rec;
    }
    return bytes;
}

std::vector<FisRecord> ParseFisDirectory(const std::string &bytes)
{
    std::vector<FisRecord> records;
    for (size_t off = 0; off + FK_FLASH_RECORD <= bytes.size(); off += FK_FLASH_RECORD) {
        // A first byte of 0xff is erased flash, which ends the directory; the loop condition also
        // leaves out a partial record at the end.
        if (static_cast<unsigned char>(bytes[off]) == 0xFF) {
            break;
        }
        FisRecord r;
        // Bounded at 16 because a full-length name has no terminator.
        r.name.assign(bytes.data() + off, strnlen(bytes.data() + off, 16));
        r.flashBase = GetBe32(bytes, off + 16);
        r.memBase = GetBe32(bytes, off + 20);
        r.size = GetBe32(bytes, off + 24);
        r.entry = GetBe32(bytes, off + 28);
        r.dataLen = GetBe32(bytes, off + 32);
        records.push_back(r);
    }
    return records;
}

std::vector<FisRecord> ReadFisDirectory(const std::string &device)
{
    return ParseFisDirectory(ReadFile(device));
}

std::vector<FisRecord> FlashLayoutImages(const std::vector<FlashImage> &images, uint32_t eraseSize)
{
    std::vector<FisRecord> records;
    // One past the last index means no directory image was found.
    size_t dir = images.size();
    uint32_t base = 0;
    for (size_t i = 0; i < images.size(); i++) {
        FisRecord r;
        r.name = images[i].name;
        r.flashBase = base;
        r.size = images[i].size;
        r.dataLen = static_cast<uint32_t>(images[i].data.size());
        if (images[i].name == "FIS Directory") {
            dir = i;
        }
        records.push_back(r);
        base += images[i].size;
    }
    if (dir == images.size()) {
        ADD_FAILURE() << "no \"FIS Directory\" among the images";
        return records;
    }
    // Set before the records are serialised, because the directory holds a record of itself: with
    // 3 images its length is 3 * FK_FLASH_RECORD.
    records[dir].dataLen = static_cast<uint32_t>(records.size() * FK_FLASH_RECORD);
    std::vector<FlashPartition> parts;
    for (size_t i = 0; i < images.size(); i++) {
        // The directory's bytes come from the records, so any data given for that image is not
        // used.
        parts.push_back({images[i].size, i == dir ? FisDirectory(records) : images[i].data, records[i].flashBase});
    }
    FlashLayout(parts, eraseSize);
    return records;
}

std::string ReadFlash(int mtd)
{
    return ReadFile(FlashDevice(mtd));
}

bool FlashLocked(int mtd)
{
    FkFlashState *pFlash = Map();
    // The index must be below FK_FLASH_PARTS; it is not checked here.
    return pFlash != nullptr && pFlash->parts[mtd].locked != 0;
}

uint32_t FlashBase(int mtd)
{
    FkFlashState *pFlash = Map();
    return pFlash != nullptr ? pFlash->parts[mtd].flashBase : 0;
}

void SysCallAnswer(long n, int err)
{
    FkFlashState *pFlash = Map();
    ASSERT_NE(pFlash, nullptr);
    switch (n) {
    case FK_SYS_UTIME:
        pFlash->sysErr402 = err;
        break;
    case FK_SYS_ATTR:
        pFlash->sysErr403 = err;
        break;
    case FK_SYS_MTD_BUFFER:
        pFlash->sysErr405 = err;
        break;
    default:
        ADD_FAILURE() << "the stand-in serves no system call " << n;
    }
}

std::vector<FkSysCall> SysCalls()
{
    FkFlashState *pFlash = Map();
    if (pFlash == nullptr) {
        return {};
    }
    uint32_t n = __atomic_load_n(&pFlash->nSysCalls, __ATOMIC_ACQUIRE);
    // The counter can run past the log's capacity, so the copy is capped to the entries that
    // exist.
    if (n > FK_SYSCALL_LOG) {
        ADD_FAILURE() << n << " private system calls; only the first " << FK_SYSCALL_LOG << " are logged";
        n = FK_SYSCALL_LOG;
    }
    return std::vector<FkSysCall>(pFlash->sysCalls, pFlash->sysCalls + n);
}

void BiosDevice()
{
    FkFlashState *pFlash = Map();
    ASSERT_NE(pFlash, nullptr);
    // Lowered while the file and its identity are replaced, and raised again last, as for the
    // partitions.
    pFlash->biosPresent = 0;
    WriteFile("/dev/orvabios", "", 0600);
    struct stat st;
    ASSERT_EQ(stat("/dev/orvabios", &st), 0);
    pFlash->biosDev = st.st_dev;
    pFlash->biosIno = st.st_ino;
    __atomic_store_n(&pFlash->biosPresent, 1, __ATOMIC_RELEASE);
}

void BiosAnswer(uint32_t request, uint32_t answer, int err)
{
    FkFlashState *pFlash = Map();
    ASSERT_NE(pFlash, nullptr);
    for (FkBiosAnswer &a : pFlash->bios) {
        // Slots fill from the front and are not freed here, so a request already present is met
        // before the first unused slot: answering it again replaces its answer instead of adding a
        // second.
        if (!a.used || a.request == request) {
            a.request = request;
            a.answer = answer;
            a.err = err;
            a.used = 1;
            return;
        }
    }
    ADD_FAILURE() << "more than " << FK_BIOS_ANSWERS << " board-device answers";
}

unsigned BiosCalls()
{
    FkFlashState *pFlash = Map();
    return pFlash != nullptr ? __atomic_load_n(&pFlash->nBiosCalls, __ATOMIC_ACQUIRE) : 0;
}

uint32_t BiosLastRequest()
{
    FkFlashState *pFlash = Map();
    return pFlash != nullptr ? pFlash->lastBiosRequest : 0;
}

void BiosCapability(uint32_t value, int err)
{
    FkFlashState *pFlash = Map();
    ASSERT_NE(pFlash, nullptr);
    pFlash->biosCapability = value;
    pFlash->biosCapabilityErr = err;
}

unsigned BiosCapabilityCalls()
{
    FkFlashState *pFlash = Map();
    return pFlash != nullptr ? __atomic_load_n(&pFlash->nBiosCapabilityCalls, __ATOMIC_ACQUIRE) : 0;
}

void KernelFile(const std::string &name, const std::string &content)
{
    // One mount serves the whole process; a second would hide the files written so far. The tmpfs
    // covers the kernel's own entries, so from then on only names written here exist in that
    // directory.
    static bool s_mounted;
    if (!s_mounted) {
        ASSERT_EQ(mount("tmpfs", "/proc/sys/kernel", "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, "mode=0555"), 0)
            << "mount tmpfs on /proc/sys/kernel: " << strerror(errno);
        s_mounted = true;
    }
    WriteFile("/proc/sys/kernel/" + name, content, 0444);
}

}  // namespace orvatest
