// Assembly of the model text from an ATA identify block.
#include <string>

#include "../../sdk/storage/disk/disk_internal.h"
#include "sandbox/disk_harness.h"
#include "sandbox/harness.h"

using namespace orvatest;

namespace {

std::string Model(const std::string &raw, size_t cbModel = 128)
{
    std::vector<unsigned char> block = IdentifyBlockWithModel(raw);
    char szModel[128];
    memset(szModel, 'x', sizeof(szModel));
    ORVADiskIModelFromIdentify(block.data(), szModel, cbModel);
    return szModel;
}

}  // namespace

TEST(DiskModelFromIdentify, Words)
{
    struct Case {
        std::string raw;  // the model field's 40 characters in reading order
        const char *szModel;
    } const cases[] = {
        {"ST3000DM001-1CH166" + std::string(22, ' '), "ST3000DM001-1CH166"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd"},
        // A word ending in a blank is taken whole; one that begins with a
        // blank ends the text.
        {"WDC WD30EFRX-68EUZN0" + std::string(20, ' '), "WDC WD30EFRX-68EUZN0"},
        {"Maxtor 6Y080M0", "Maxtor"},
        {"ABCDE ", "ABCDE "},
        {"ABCD E", "ABCD"},
        // Leading blank pairs are skipped.
        {"    Hitachi", "Hitachi"},
        // A leading word with a blank second character gives only its first.
        {"X BCD", "XBCD"},
        {std::string("\0 AB", 4), "AB"},
        {"  X AB", "XAB"},
        // All blanks, or nothing.
        {std::string(40, ' '), ""},
        {"", ""},
        // A zero word ends the text.
        {std::string("AB\0\0CD", 6), "AB"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Model(c.raw), c.szModel) << "[" << c.raw << "]";
    }
}

TEST(DiskModelFromIdentify, BufferLimit)
{
    EXPECT_EQ(Model("ST3000DM001", 5), "ST30");
    EXPECT_EQ(Model("ST3000DM001", 1), "");
}
