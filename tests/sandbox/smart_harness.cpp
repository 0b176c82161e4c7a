#include "sandbox/smart_harness.h"

#include <errno.h>
#include <string.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <map>

#include "sandbox/disk_harness.h"
#include "sandbox/harness.h"

namespace orvatest {

namespace {

std::map<std::string, FkDiskState *> g_disks;

std::string StatePath(const std::string &devPath)
{
    return FK_DISK_DIR + devPath.substr(5);
}

// Pair-swapped text of exactly cb bytes, padded with blanks.
void PutIdString(std::vector<unsigned char> &block, size_t off, size_t cb, const std::string &text)
{
    for (size_t i = 0; i < cb; i++) {
        block[off + (i ^ 1)] = static_cast<unsigned char>(i < text.size() ? text[i] : ' ');
    }
}

}  // namespace

FkDiskState *AtaDisk(const std::string &devPath)
{
    auto it = g_disks.find(devPath);
    if (it != g_disks.end()) {
        return it->second;
    }
    EXPECT_EQ(devPath.compare(0, 5, "/dev/"), 0) << devPath;
    MkdirP(FK_DISK_DIR);
    std::string path = StatePath(devPath);
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0 || ftruncate(fd, sizeof(FkDiskState)) != 0) {
        ADD_FAILURE() << path << ": " << strerror(errno);
        if (fd >= 0) {
            close(fd);
        }
        return nullptr;
    }
    void *p = mmap(nullptr, sizeof(FkDiskState), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (p == MAP_FAILED) {
        ADD_FAILURE() << "mmap " << path << ": " << strerror(errno);
        return nullptr;
    }
    auto *pDisk = static_cast<FkDiskState *>(p);
    if (pDisk->magic != FK_DISK_MAGIC) {
        memset(pDisk, 0, sizeof(*pDisk));
        pDisk->version = FK_DISK_VERSION;
        pDisk->smartOn = 1;
        pDisk->powerMode = 0xFF;
        __atomic_store_n(&pDisk->magic, FK_DISK_MAGIC, __ATOMIC_RELEASE);
    }
    g_disks[devPath] = pDisk;
    return pDisk;
}

void MakeAtaDisk(const std::string &devPath, uint64_t cbSize)
{
    std::string image = "/tmp/" + devPath.substr(5) + ".img";
    MakeImage(image, cbSize);
    EXPECT_FALSE(LoopAttach(image, devPath).empty()) << devPath;
    AtaDisk(devPath);
}

void AtaDiskSetBlock(const std::string &devPath, FkDiskBlock block, const std::vector<unsigned char> &bytes)
{
    FkDiskState *pDisk = AtaDisk(devPath);
    ASSERT_NE(pDisk, nullptr);
    ASSERT_EQ(bytes.size(), static_cast<size_t>(FK_DISK_BLOCK));
    memcpy(pDisk->blocks[block], bytes.data(), FK_DISK_BLOCK);
    pDisk->present[block] = 1;
}

void AtaDiskFault(const std::string &devPath, uint8_t command, int feature, unsigned nth, int err, unsigned times,
                  FkDiskReqKind kind)
{
    FkDiskState *pDisk = AtaDisk(devPath);
    ASSERT_NE(pDisk, nullptr);
    __atomic_store_n(&pDisk->fault.used, 0, __ATOMIC_RELEASE);
    pDisk->fault.kind = kind;
    pDisk->fault.ataCommand = command;
    pDisk->fault.feature = feature;
    pDisk->fault.nth = nth;
    pDisk->fault.times = times;
    pDisk->fault.err = err;
    pDisk->fault.calls = 0;
    pDisk->fault.hits = 0;
    __atomic_store_n(&pDisk->fault.used, 1, __ATOMIC_RELEASE);
}

std::vector<FkDiskRequest> AtaDiskRequests(const std::string &devPath)
{
    FkDiskState *pDisk = AtaDisk(devPath);
    if (pDisk == nullptr) {
        return {};
    }
    uint32_t n = __atomic_load_n(&pDisk->nRequests, __ATOMIC_ACQUIRE);
    return std::vector<FkDiskRequest>(pDisk->requests, pDisk->requests + (n < FK_DISK_LOG ? n : FK_DISK_LOG));
}

void AtaDiskClearRequests(const std::string &devPath)
{
    if (FkDiskState *pDisk = AtaDisk(devPath)) {
        __atomic_store_n(&pDisk->nRequests, 0, __ATOMIC_RELEASE);
    }
}

void SetChecksum(std::vector<unsigned char> &block)
{
    unsigned sum = 0;
    for (size_t i = 0; i + 1 < block.size(); i++) {
        sum += block[i];
    }
    block.back() = static_cast<unsigned char>(-sum);
}

std::vector<unsigned char> IdentifyBlock(const std::string &model, const std::string &serial,
                                         const std::string &firmware)
{
    std::vector<unsigned char> block(FK_DISK_BLOCK, 0);
    auto word = [&block](size_t w, uint16_t v) {
        block[2 * w] = static_cast<unsigned char>(v);
        block[2 * w + 1] = static_cast<unsigned char>(v >> 8);
    };
    word(0, 0x0040);   // fixed ATA device
    word(1, 16383);    // cylinders, heads, sectors per track
    word(3, 16);
    word(6, 63);
    PutIdString(block, 20, 20, serial);
    PutIdString(block, 46, 8, firmware);
    PutIdString(block, 54, 40, model);
    word(47, 0x8010);
    word(49, 0x2F00);  // LBA and DMA
    word(53, 0x0007);
    word(60, 2048);    // 1 MiB in 512-byte sectors
    word(80, 0x01F0);  // ATA-4 to ATA-8
    word(82, 0x0001);  // SMART supported
    word(83, 0x4000);
    word(84, 0x4000);
    word(85, 0x0001);  // SMART enabled
    word(86, 0x0000);
    word(87, 0x4000);
    word(255, 0x00A5);
    SetChecksum(block);
    return block;
}

std::vector<unsigned char> SmartValuesBlock(const std::vector<std::pair<int, SmartEntry>> &entries)
{
    std::vector<unsigned char> block(FK_DISK_BLOCK, 0);
    block[0] = 0x10;
    for (const auto &[index, e] : entries) {
        unsigned char *p = block.data() + 2 + 12 * index;
        p[0] = e.id;
        p[1] = static_cast<unsigned char>(e.flags);
        p[2] = static_cast<unsigned char>(e.flags >> 8);
        p[3] = e.current;
        p[4] = e.worst;
        for (size_t i = 0; i < e.raw.size() && i < 6; i++) {
            p[5 + i] = e.raw[i];
        }
        p[11] = e.reserved;
    }
    SetChecksum(block);
    return block;
}

std::vector<unsigned char> SmartThresholdsBlock(const std::vector<std::pair<uint8_t, uint8_t>> &entries)
{
    std::vector<unsigned char> block(FK_DISK_BLOCK, 0);
    block[0] = 0x10;
    size_t i = 0;
    for (const auto &[id, threshold] : entries) {
        block[2 + 12 * i] = id;
        block[3 + 12 * i] = threshold;
        i++;
    }
    SetChecksum(block);
    return block;
}

}  // namespace orvatest
