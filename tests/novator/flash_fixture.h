// An appliance with the normal flash layout on the stand-in flash, an
// upgrade directory as the working directory, and the run's state set up
// as main sets it.
#ifndef NOVATOR_TEST_FLASH_FIXTURE_H
#define NOVATOR_TEST_FLASH_FIXTURE_H

#include <map>
#include <string>
#include <vector>

#include "novator/updt.h"
#include "sandbox/flash_harness.h"
#include "sandbox/harness.h"

namespace novatortest {

constexpr uint32_t kErase = 0x4000;
constexpr char kUpdDir[] = "/volume1/upd@te";

// Deterministic bytes that are never an erased run.
std::string Bytes(size_t cb, unsigned seed);

class FlashStage : public ::testing::Test {
protected:
    void SetUp() override;
    // The old flash: partition sizes in erase blocks and their images.
    struct Old {
        const char *name;
        uint32_t blocks;
        std::string data;
    };
    std::vector<Old> m_old;
    std::vector<orvatest::FisRecord> m_oldRecords;
    std::vector<std::string> m_oldFlash;  // every partition's bytes before the run
    // The flash directory as the run reads it.
    std::vector<ORVA_FIS_RECORD> Records();
    // Puts image files into the upgrade directory.
    void Package(const std::map<std::string, std::string> &images);
    // The bytes a partition of that size holds after the image was written.
    static std::string Flashed(const std::string &image, uint32_t size);
};

}  // namespace novatortest

#endif
