// demo_flash: the demo's stand-in flash, inside an appliance root
// (orva-sandbox).
//
//   demo_flash layout   lays out the flash of an installed system: eight
//                       partitions of the normal layout with a flash
//                       directory, every image a repeated line naming it
//   demo_flash show     prints the flash directory and the start of every
//                       partition
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "sandbox/flash_harness.h"

using namespace orvatest;

namespace {

constexpr uint32_t kErase = 0x4000;

std::string Repeated(const std::string &line, size_t cb)
{
    std::string s;
    while (s.size() < cb) {
        s += line;
    }
    s.resize(cb);
    return s;
}

void Layout()
{
    const struct {
        const char *name;
        uint32_t blocks;
        uint32_t cbData;
    } parts[] = {{"RedBoot", 2, 20000},       {"zImage", 4, 30000}, {"rd.gz", 4, 30000},
                 {"AllLib.tgz", 4, 30000},    {"vendor", 4, 30000}, {"orvacfg", 4, 30000},
                 {"RedBoot Config", 1, 4096}, {"FIS Directory", 1, 0}};
    std::vector<FlashImage> images;
    for (const auto &p : parts) {
        images.push_back({p.name, p.blocks * kErase, Repeated(std::string(p.name) + " of build 2100\n", p.cbData)});
    }
    FlashLayoutImages(images, kErase);
}

void Show()
{
    printf("  %-16s %-10s %-10s %-10s %s\n", "name", "base", "size", "data", "first bytes");
    std::vector<FisRecord> records = ReadFisDirectory("/dev/mtd7");
    for (size_t i = 0; i < records.size(); i++) {
        const FisRecord &r = records[i];
        std::string bytes = i < 8 ? ReadFlash(static_cast<int>(i)).substr(0, 24) : "";
        for (char &c : bytes) {
            if (c == '\n') {
                c = ' ';
            } else if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
                c = '.';
            }
        }
        printf("  %-16s 0x%08X 0x%08X 0x%08X %s\n", r.name.c_str(), r.flashBase, r.size, r.dataLen, bytes.c_str());
    }
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && strcmp(argv[1], "layout") == 0) {
        Layout();
        return 0;
    }
    if (argc == 2 && strcmp(argv[1], "show") == 0) {
        Show();
        return 0;
    }
    fprintf(stderr, "usage: demo_flash layout|show\n");
    return 2;
}
