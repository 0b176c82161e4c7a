// The two flash layouts: partition name, image file and device of each row.
#include "novator/updt.h"

// The partition name and the image file may differ: rd.gz is written from rd.bin.
// ErrUPDTAdjustPartitionSize recognizes the boot loader by the file name RedBoot.msys and takes no
// blocks from it, so that string matters beyond naming the image.
const PATCHINFO gPatchInfoNormal[UPDT_NORMAL_LAYOUT_COUNT + 1] = {
    {"RedBoot", "RedBoot.msys", 0, 0, 0, 0, 0, 0},
    {"zImage", "zImage", 0, 0, 0, 0, 0, 0},
    {"rd.gz", "rd.bin", 0, 0, 0, 0, 0, 0},
    {"AllLib.tgz", "AllLib.tgz", 0, 0, 0, 0, 0, 0},
    {"vendor", "vendor", 0, 0, 0, 0, 0, 0},
    {"orvacfg", "orvacfg", 0, 0, 0, 0, 0, 0},
    {"RedBoot Config", "RedBoot Config", 0, 0, 0, 0, 0, 0},
    {"FIS Directory", "FIS Directory", 0, 0, 0, 0, 0, 0},
    {nullptr, nullptr, 0, 0, 0, 0, 0, 0},
};

// Names here must match the part column of the layout, because devices are looked up by name. The
// null row ends that lookup.
const UPDTPARTDEV gPartDevNormal[UPDT_NORMAL_LAYOUT_COUNT + 1] = {
    {"RedBoot", "/dev/mtd0"},
    {"zImage", "/dev/mtd1"},
    {"rd.gz", "/dev/mtd2"},
    {"AllLib.tgz", "/dev/mtd3"},
    {"vendor", "/dev/mtd4"},
    {"orvacfg", "/dev/mtd5"},
    {"RedBoot Config", "/dev/mtd6"},
    {"FIS Directory", "/dev/mtd7"},
    {nullptr, nullptr},
};

const PATCHINFO gPatchInfoJunior[UPDT_JUNIOR_LAYOUT_COUNT + 1] = {
    {"RedBoot", "RedBoot.msys", 0, 0, 0, 0, 0, 0},
    {"zImage", "zImage", 0, 0, 0, 0, 0, 0},
    {"rd.gz", "rd.bin", 0, 0, 0, 0, 0, 0},
    {"vendor", "vendor", 0, 0, 0, 0, 0, 0},
    {"RedBoot Config", "RedBoot Config", 0, 0, 0, 0, 0, 0},
    {"FIS Directory", "FIS Directory", 0, 0, 0, 0, 0, 0},
    {nullptr, nullptr, 0, 0, 0, 0, 0, 0},
};

// Without AllLib.tgz and orvacfg the later partitions move up: vendor is mtd3 here but mtd4 in the
// normal layout.
const UPDTPARTDEV gPartDevJunior[UPDT_JUNIOR_LAYOUT_COUNT + 1] = {
    {"RedBoot", "/dev/mtd0"},
    {"zImage", "/dev/mtd1"},
    {"rd.gz", "/dev/mtd2"},
    {"vendor", "/dev/mtd3"},
    {"RedBoot Config", "/dev/mtd4"},
    {"FIS Directory", "/dev/mtd5"},
    {nullptr, nullptr},
};
