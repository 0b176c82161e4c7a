// Disk containers of expansion-unit disks. This unit names no such disks, so
// this program links its own ORVADiskPathParse in place of the library's:
// "/dev/hd..." paths are internal, "/dev/eb..." paths in an expansion unit,
// "/dev/sd..." USB, anything else does not parse.
#include <string.h>

#include <string>
#include <vector>

#include "orva/storage.h"
#include "sandbox/harness.h"

using namespace orvatest;

extern "C" int ORVADiskPathParse(const char *szPath, ORVADISKPOS *pPos)
{
    if (szPath == nullptr || pPos == nullptr) {
        return -1;
    }
    memset(pPos, 0, sizeof(*pPos));
    if (strncmp(szPath, "/dev/hd", 7) == 0) {
        pPos->diskType = ORVA_DISK_TYPE_INTERNAL;
    } else if (strncmp(szPath, "/dev/eb", 7) == 0) {
        pPos->diskType = ORVA_DISK_TYPE_EBOX;
    } else if (strncmp(szPath, "/dev/sd", 7) == 0) {
        pPos->diskType = ORVA_DISK_TYPE_USB;
    } else {
        return -1;
    }
    return 0;
}

TEST(SpaceDiskListContainerTypeEbox, MixedAndExpansionOnly)
{
    struct Case {
        std::vector<std::string> disks;
        uint32_t container;
        int32_t nInternal;
        int32_t nEbox;
    } const cases[] = {
        {{"/dev/hda3", "/dev/eba3", "/dev/sdb1", "/dev/ebb3"}, 1, 1, 2},
        {{"/dev/eba3", "/dev/sdb1", "/dev/ebb3", "bad"}, 4, 0, 2},
        {{"/dev/hda3", "/dev/hdb3"}, 2, 2, 0},
    };
    for (const Case &c : cases) {
        OLIBSZLIST *psl = OLIBCSzListAlloc(512);
        for (const std::string &d : c.disks) {
            OLIBCSzListPush(&psl, d.c_str());
        }
        ORVASPACECONTAINER res = {};
        EXPECT_EQ(ORVASpaceDiskListContainerType(psl, &res), 0) << c.disks[0];
        EXPECT_EQ(res.container, c.container) << c.disks[0];
        EXPECT_EQ(res.internalCount, c.nInternal) << c.disks[0];
        EXPECT_EQ(res.eboxCount, c.nEbox) << c.disks[0];
        OLIBCSzListFree(psl);
    }
}
