// The storage library's fixed "/tmp" names written as root: the layer
// status file and its lock, the space lock files. A link, a dangling link, a
// hard link or another user's file there is refused and nothing outside
// changes.
#include <stdio.h>
#include <unistd.h>

#include <functional>

#include "orva/storage.h"
#include "sandbox/harness.h"
#include "sandbox/planted_harness.h"
#include "storage/vspace_fixture.h"

using namespace orvatest;

TEST(StoragePlanted, WritersTouchNothingPlanted)
{
    MkdirP("/etc/space");
    const struct {
        const char *szPath;
        std::function<int()> call;
    } rows[] = {
        {"/tmp/vspace_layer.lock",
         [] {
             FILE *fpLock = nullptr;
             const int ret = ORVAVirtualSpaceLayerLock(VSPACE_LAYER_LOCK_EXCLUSIVE, &fpLock);
             ORVAVirtualSpaceLayerUnlock(&fpLock);
             return ret;
         }},
        {"/tmp/vspace_layer.status",
         [] {
             OLIBSZHASH *pshHash = MakeHash({{"SPACE", "/dev/md2"}, {"REFERENCE", "/volume1"}});
             const int ret = ORVAVirtualSpaceLayerSet("u1", pshHash);
             OLIBCSzHashFree(pshHash);
             return ret;
         }},
        {"/tmp/vspace_layer.status",
         [] {
             FILE *fpLock = nullptr;
             FILE *fp = ORVAVirtualSpaceLayerOpen(&fpLock, "w");
             if (fp == nullptr) {
                 return -1;
             }
             fclose(fp);
             ORVAVirtualSpaceLayerUnlock(&fpLock);
             return 0;
         }},
        {"/tmp/space/lock/action_batch.lock", [] { return ORVASpaceLock(ORVA_SPACE_LOCK_BATCH, 0); }},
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
}
