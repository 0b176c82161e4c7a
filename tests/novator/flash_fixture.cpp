/*
 * Builds the starting state for flash tests: eight partitions, an upgrade directory to work in,
 * and the global tables filled from the normal layout. SetUp keeps the old images, records and raw
 * partition bytes, so a test can compare them with what a run leaves behind.
 */
#include "flash_fixture.h"

#include <string.h>
#include <unistd.h>

using namespace orvatest;

namespace novatortest {

std::string Bytes(size_t cb, unsigned seed)
{
    std::string s(cb, '\0');
    // Xorshift never leaves zero, so the start value must not be zero. The same seed gives the
    // same bytes on every run.
    uint32_t x = 2463534242u + seed * 7919u;
    for (size_t i = 0; i < cb; i++) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        s[i] = static_cast<char>(x & 0x7F);  // bit 7 clear: never 0xFF
    }
    return s;
}

void FlashStage::SetUp()
{
    m_old = {
        {"RedBoot", 2, Bytes(kErase + 100, 1)},
        {"zImage", 4, Bytes(3 * kErase, 2)},
        {"rd.gz", 4, Bytes(2 * kErase + 5, 3)},
        {"AllLib.tgz", 4, Bytes(3 * kErase + 7, 4)},
        {"vendor", 2, Bytes(kErase, 5)},
        {"orvacfg", 2, Bytes(100, 6)},
        {"RedBoot Config", 1, Bytes(64, 7)},
        {"FIS Directory", 1, ""},
    };
    std::vector<FlashImage> images;
    for (const Old &old : m_old) {
        images.push_back({old.name, old.blocks * kErase, old.data});
    }
    m_oldRecords = FlashLayoutImages(images, kErase);
    for (int i = 0; i < 8; i++) {
        m_oldFlash.push_back(ReadFlash(i));
    }

    MkdirP(kUpdDir);
    ASSERT_EQ(chdir(kUpdDir), 0);
    snprintf(gszUpdDir, sizeof(gszUpdDir), "%s", kUpdDir);
    snprintf(gszDevMtdPartition, sizeof(gszDevMtdPartition), "%s", "/dev/mtd7");
    // Runs change these globals, so each test starts from fresh copies.
    memcpy(gPatchInfo, gPatchInfoNormal, sizeof(gPatchInfoNormal));
    memcpy(gPartDev, gPartDevNormal, sizeof(gPartDevNormal));
    gnPatchInfo = UPDT_NORMAL_LAYOUT_COUNT;
}

std::vector<ORVA_FIS_RECORD> FlashStage::Records()
{
    int cb = 0;
    // Called without a buffer, this gives the record count and the byte size that the second call
    // needs.
    int n = ORVAMTDGetPartitionInfo(gszDevMtdPartition, nullptr, 0, &cb);
    EXPECT_EQ(n, 8);
    std::vector<ORVA_FIS_RECORD> records(static_cast<size_t>(n > 0 ? n : 0));
    if (n > 0) {
        EXPECT_EQ(ORVAMTDGetPartitionInfo(gszDevMtdPartition, records.data(), cb, &cb), n);
    }
    return records;
}

void FlashStage::Package(const std::map<std::string, std::string> &images)
{
    for (const auto &[name, data] : images) {
        WriteFile(std::string(kUpdDir) + "/" + name, data);
    }
}

std::string FlashStage::Flashed(const std::string &image, uint32_t size)
{
    std::string bytes = image;
    // Bytes past the image read as erased flash; an image longer than the partition is cut.
    bytes.resize(size, '\xff');
    return bytes;
}

}  // namespace novatortest
