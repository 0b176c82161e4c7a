// The upgrade's progress and message files have fixed names under "/tmp":
// a link, a dangling link, a hard link or another user's file there is not
// written through, and nothing outside changes.
#include <unistd.h>

#include <functional>

#include "novator/updt.h"
#include "sandbox/flash_harness.h"
#include "sandbox/harness.h"
#include "sandbox/planted_harness.h"

using namespace orvatest;

TEST(ProgressPlanted, WritersTouchNothingPlanted)
{
    SysCallAnswer(405, 12 /* ENOMEM: the buffer call asks for a reboot */);
    const struct {
        const char *szPath;
        std::function<int()> call;
    } rows[] = {
        {"/tmp/update.progress", [] { return UPDTSetProgress('R', 0); }},
        {"/tmp/update.message", [] { return UPDTSetMessage("extramsg", "x"); }},
        {"/tmp/update.message", [] { return UPDTAllocMtdBuffer(); }},
    };
    for (const auto &row : rows) {
        for (Plant plant : AllPlants()) {
            SCOPED_TRACE(std::string(row.szPath) + ": " + PlantName(plant));
            Planted planted(row.szPath, plant);
            EXPECT_EQ(row.call(), -1);
            EXPECT_TRUE(planted.Untouched());
            unlink(row.szPath);
        }
    }
    // Root's own files are written as before.
    EXPECT_EQ(UPDTSetProgress('R', 0), 0);
    EXPECT_EQ(ReadFile("/tmp/update.progress"), "R:0:      ");
    EXPECT_EQ(UPDTAllocMtdBuffer(), -1);
    EXPECT_EQ(ReadFile("/tmp/update.message"), "extramsg=\"Please reboot the system and upgrade immediately.\"\n");
}
