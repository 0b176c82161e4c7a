// The storage library's fixed "/tmp" names written as root: the layer
// status file and its lock, the space lock files. A link, a dangling link, a
// hard link or another user's file there is refused and nothing outside
// changes.
#include <stdio.h>
#include <unistd.h>

#include <functional>

#include "orva/base.h"
#include "orva/storage.h"
#include "sandbox/harness.h"
#include "sandbox/planted_harness.h"
#include "sandbox/sleep_harness.h"
#include "storage/vspace_fixture.h"

using namespace orvatest;

// Runs each writer against each kind of planted file. A call has to report -1, and the planted
// object is then checked for changes, since a writer could fail only after it had already followed
// a link.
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
             // Runs after a failed lock too, so a lock that was taken against expectation does not
             // stay held in later rounds.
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
             // Mode "w" truncates on open, so following a link would empty its target before a
             // single byte is written.
             FILE *fp = ORVAVirtualSpaceLayerOpen(&fpLock, "w");
             if (fp == nullptr) {
                 return -1;
             }
             // The status file is closed before the lock is released, so buffered text is written
             // out while the lock still protects it.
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
            // Clears the name so that the next kind can be planted at the same path.
            unlink(row.szPath);
        }
    }
}

// The readers of fixed "/tmp" names believe only root's own file: a link
// (also to "/dev/zero"), a hard link, another user's file or a FIFO there
// counts as no file, and no call waits on it.
TEST(StoragePlanted, ReadersTakeOnlyRootsOwnFile)
{
    InstallFakeProgram("/bin/rm");
    FakeProgram ps;
    // Shows a resize2fs at work on "/dev/md2", the device whose progress the last row asks for.
    ps.out = "  PID TTY      STAT   TIME COMMAND\n  812 ?        D      0:03 resize2fs -p /dev/md2\n";
    InstallFakeProgram("/bin/ps", ps);
    SleepSwitch(true);
    MkdirP("/dev/mapper");
    const struct {
        const char *szPath;
        std::string content;  // what a reader of root's own file believes
        std::function<int()> call;
        // Results for root's own file and for a planted one. The refused value is what the call
        // gives when it takes the file as absent, which for some rows is an ordinary answer and
        // not -1.
        int believed, refused;
    } rows[] = {
        {"/tmp/space/space_mapping.xml",
         "<?xml version=\"1.0\"?>\n<spaces><space reference=\"/volume1\" path=\"/dev/md2\"/></spaces>\n",
         [] {
             ORVASPACEINFO *pList = nullptr;
             // The result is the number of spaces read, 1 for the map above.
             const int n = ORVASpaceMapFileParse(ORVA_SPACE_MAP_FILE, &pList);
             ORVASpaceInfoFree(pList);
             return n;
         },
         1, -1},
        {"/tmp/vspace_layer.status", "u1=\"SPACE:/dev/md2,REFERENCE:/volume1\"\n",
         [] {
             char szOut[64] = "";
             return ORVAVirtualSpaceLayerSpacepathGet("/volume1", szOut, sizeof(szOut));
         },
         0, -1},
        {"/tmp/.ha.running", "", [] { return ORVAHAIsRunning(); }, 1, 0},
        {"/tmp/.ha.not.running", "",
         [] {
             // Both settings say that HA runs, so the answer is 1 unless the marker is believed
             // and turns it into 0. A refused marker therefore shows as 1.
             WriteFile("/etc.defaults/orvainfo.conf", "support_ha=\"yes\"\n");
             WriteFile("/etc/orvainfo.conf", "runha=\"yes\"\n");
             return ORVAHAIsRunning();
         },
         0, 1},
        // The marker skips the removal of the old origin devices.
        {"/tmp/snap-origin-module-init", "",
         [] {
             // The recorded calls pile up over the rounds, so the difference counts those made by
             // this call: none if the marker is believed, one otherwise.
             const size_t n = FakeProgramCalls("/bin/rm").size();
             ORVASpaceSnapshotOriginInit(0);
             return static_cast<int>(FakeProgramCalls("/bin/rm").size() - n);
         },
         0, 1},
        {"/tmp/orvadd.sdb", "1048576/2097152\n",
         [] {
             uint64_t copied = 0, total = 0;
             // The file gives bytes and the call gives MiB: 2097152 / 1048576 = 2.
             return ORVADiskDdProgressGet("/dev/sdb", &copied, &total) == 0 && total == 2 ? 0 : -1;
         },
         0, -1},
        {"/tmp/mkfs.progress.md2", "120/480\n",
         [] {
             uint64_t done = 0, total = 0;
             return ORVAFSMkfsStatusGet("/dev/md2", &done, &total);
         },
         0, -1},
        {"/tmp/resize2fs.progress.md2", "42.5\n",
         [] {
             float fl = 0;
             return ORVAFSExpandProgressGet("/dev/md2", &fl);
         },
         0, -1},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.szPath);
        WriteFile(row.szPath, row.content, 0644);
        // Proves that the reader works with a proper file; without this a reader that fails on
        // everything would pass the refusals below.
        EXPECT_EQ(row.call(), row.believed);
        for (Plant plant : ReadPlants()) {
            SCOPED_TRACE(PlantName(plant));
            unlink(row.szPath);
            unlink("/tmp/.ha.not.running");
            // Plants the same believable text, so a refusal must rest on the kind or owner of the
            // file. The empty markers get an "x" instead.
            Planted planted(row.szPath, plant, row.content.empty() ? "x" : row.content);
            int ret = -2;
            // Opening a FIFO or reading "/dev/zero" to its end could block forever, so the call
            // runs under a time limit. The -2 in ret matches no expected result.
            EXPECT_TRUE(ReturnsWithin(5, row.call, &ret));
            EXPECT_EQ(ret, row.refused);
            EXPECT_TRUE(planted.Kept());
        }
        unlink(row.szPath);
    }
}
