// Building files of spaces being made: reading them, and the space records
// made from them.
#include <dirent.h>
#include <errno.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../../sdk/storage/space/space_internal.h"
#include "orva/storage.h"
#include "sandbox/harness.h"

using namespace orvatest;

namespace {

const std::string kDir = "/tmp/space/";

// Carries the pid of the test itself, so the reader takes the builder for alive and does not
// delete the file.
std::string OwnName(int n)
{
    return "space_building_" + std::to_string(getpid()) + "_" + std::to_string(n);
}

// The pid of a child that has exited and been reaped.
pid_t DeadPid()
{
    // The child leaves through _exit, so it runs none of the exit handlers and flushes none of the
    // buffers copied from the test process.
    pid_t pid = fork();
    if (pid == 0) {
        _exit(0);
    }
    int status = 0;
    // Until it is waited for, an exited child stays in the process table and its pid still counts
    // as existing. Reaping it is what makes the pid a dead one.
    waitpid(pid, &status, 0);
    return pid;
}

// A null list gives an empty vector, so a key that was never read can be compared like an empty
// one.
std::vector<std::string> Items(const OLIBSZLIST *psl)
{
    std::vector<std::string> v;
    for (int i = 0; psl != nullptr && i < psl->nItem; i++) {
        v.emplace_back(psl->item[i]);
    }
    return v;
}

// The space records of the building files; fails the test on -1.
ORVASPACEINFO *BuildList()
{
    ORVASPACEINFO *pList = nullptr;
    EXPECT_EQ(orva::space::BuildListGet(&pList), 0);
    return pList;
}

}  // namespace

// A missing folder means that nothing is being built: success with a null list, and the folder
// must not be created by looking for it.
TEST(SpaceBuildFile, NoFolderGivesNothing)
{
    ORVABUILDFILE *pObjs = nullptr;
    EXPECT_EQ(ORVASpaceBuildFileGet(&pObjs), 0);
    EXPECT_EQ(pObjs, nullptr);
    EXPECT_EQ(BuildList(), nullptr);
    EXPECT_FALSE(FileExists("/tmp/space"));

    // An out pointer that already holds a list, or none.
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVASpaceBuildFileGet(nullptr), -1);
    ORVABUILDFILE *pHeld = ORVASpaceBuildFileObjectAlloc();
    ORVABUILDFILE *pSame = pHeld;
    // The out pointer has to be null on entry. A held list is refused and left as it is, rather
    // than overwritten, which would lose it, or extended.
    EXPECT_EQ(ORVASpaceBuildFileGet(&pHeld), -1);
    EXPECT_EQ(pHeld, pSame);
    EXPECT_TRUE(SyslogHas(mark, "space_build_file_get:<digits> Parameter error"));
    ORVASpaceBuildFileObjectFree(pHeld);
}

TEST(SpaceBuildFile, ReadsKeysOfLiveBuilders)
{
    // Longer than the path field takes, to show that the value is cut at 256 characters and does
    // not run into the next field.
    const std::string longPath(300, 'p');
    // Mixes the forms the parser has to accept: blanks around the equals sign, an empty list item,
    // a number too large for its field and a key it does not know.
    WriteFile(kDir + OwnName(1), "pid=" + std::to_string(getpid()) +
                                     "\npath = " + longPath +
                                     "\nspace_type=1\ndevice_type=2\nstep=9\nbuild_task=1\nis_add_spare=1\n"
                                     "pool_path=/dev/vg1\nbuilding_devices=/dev/md2 /dev/md3,/dev/md4\n"
                                     "disks=/dev/hda3,,/dev/hdb3\nraid_level=99999999999\nother=1\n");
    ORVABUILDFILE *pObjs = nullptr;
    ASSERT_EQ(ORVASpaceBuildFileGet(&pObjs), 0);
    ASSERT_NE(pObjs, nullptr);
    EXPECT_EQ(pObjs->pNext, nullptr);
    EXPECT_EQ(pObjs->pid, getpid());
    EXPECT_EQ(std::string(pObjs->szPath), longPath.substr(0, 256));
    EXPECT_EQ(pObjs->spaceType, 1);
    EXPECT_EQ(pObjs->devType, 2);
    EXPECT_EQ(pObjs->step, 9);
    EXPECT_EQ(pObjs->buildTask, 1);
    EXPECT_EQ(pObjs->fAddSpare, 1);
    EXPECT_STREQ(pObjs->szPoolPath, "/dev/vg1");
    // Only commas separate items. The blank stays inside the first one, which is how one entry can
    // name several devices; the progress test below uses that for disks being copied.
    EXPECT_EQ(Items(pObjs->pslBuildingDevices), (std::vector<std::string>{"/dev/md2 /dev/md3", "/dev/md4"}));
    EXPECT_EQ(Items(pObjs->pslDisks), (std::vector<std::string>{"/dev/hda3", "/dev/hdb3"}));
    // 99999999999 does not fit into 32 bits and is held at the largest signed value instead of
    // wrapping round.
    EXPECT_EQ(pObjs->raidLevel, 2147483647);
    ORVASpaceBuildFileObjectFree(pObjs);
}

// Reading also tidies up: a file whose name gives a dead pid is deleted unread. Since that is a
// deletion in a shared temporary folder, the name has to match the pattern exactly before anything
// is done to it.
TEST(SpaceBuildFile, DeadBuildersDeletedOtherNamesKept)
{
    const pid_t dead = DeadPid();
    const std::string deadFile = kDir + "space_building_" + std::to_string(dead) + "_1";
    // Names that are not building files (a builder's rewrite temporary among
    // them), and a dead builder's name too long for the path buffer.
    const std::vector<std::string> kept = {
        kDir + "space_building_x",
        kDir + OwnName(1) + ".Ab12Cd",
        kDir + "space_building_" + std::to_string(dead) + "_" + std::string(40, '0') + "1",
        kDir + "space_building_" + std::to_string(dead),
        kDir + "space_building_-" + std::to_string(dead) + "_1",
    };
    WriteFile(deadFile, "path=/volume9\n");
    for (const std::string &f : kept) {
        WriteFile(f, "path=/volume8\n");
    }
    WriteFile(kDir + OwnName(2), "path=/volume1\n");
    ORVABUILDFILE *pObjs = nullptr;
    ASSERT_EQ(ORVASpaceBuildFileGet(&pObjs), 0);
    ASSERT_NE(pObjs, nullptr);
    // The files kept on the disk must not be read either. Each of them holds /volume8, so /volume1
    // as the one object shows that they were passed over.
    EXPECT_STREQ(pObjs->szPath, "/volume1");
    EXPECT_EQ(pObjs->pNext, nullptr);
    ORVASpaceBuildFileObjectFree(pObjs);
    EXPECT_FALSE(FileExists(deadFile));
    for (const std::string &f : kept) {
        EXPECT_TRUE(FileExists(f)) << f;
    }
}

TEST(SpaceBuildFile, UnreadableFileOfALiveBuilderFails)
{
    WriteFile(kDir + OwnName(1), "path=/volume1\n");
    WriteFile(kDir + OwnName(2), "");  // its builder is rewriting it
    size_t mark = SyslogMark();
    ORVABUILDFILE *pObjs = nullptr;
    EXPECT_EQ(ORVASpaceBuildFileGet(&pObjs), -1);
    // The other file is readable, but no partial list is handed out: one unreadable file of a live
    // builder makes the whole call fail with the pointer still null. That also lets the same
    // pointer be used again below.
    EXPECT_EQ(pObjs, nullptr);
    EXPECT_TRUE(SyslogHas(mark, "space_build_file_get:<digits> Failed to alloc open /tmp/space/" + OwnName(2) +
                                    ", errno=<any>"));
    ORVASPACEINFO *pList = nullptr;
    mark = SyslogMark();
    // The failure has to pass through to the caller of the record list, who would otherwise take a
    // space being built for one that does not exist.
    EXPECT_EQ(orva::space::BuildListGet(&pList), -1);
    EXPECT_EQ(pList, nullptr);
    EXPECT_TRUE(SyslogHas(mark, "space_build_list_get:<digits> failed to parse building space file"));

    // A file that cannot be opened for another reason fails too, recorded as
    // a missing file.
    WriteFile(kDir + OwnName(2), "path=/volume2\n");
    FaultAdd(FK_OP_OPEN, kDir + OwnName(2), 1, EACCES);
    // Clears the error left by the calls above, so that the code checked at the end was set by
    // this call.
    OLIBCErrSet(0);
    EXPECT_EQ(ORVASpaceBuildFileGet(&pObjs), -1);
    FaultClearAll();
    EXPECT_EQ(pObjs, nullptr);
    EXPECT_EQ(OLIBCErrGet(), 0x0700u);
}

TEST(SpaceBuildFile, FileGoneBeforeReadingIsSkipped)
{
    WriteFile(kDir + OwnName(1), "path=/volume1\n");
    WriteFile(kDir + OwnName(2), "path=/volume2\n");
    // Stands for a builder that finishes between the listing of the folder and the opening of its
    // file. Only ENOENT is taken that way; EACCES in the test above fails the call.
    int id = FaultAdd(FK_OP_OPEN, kDir + OwnName(1), 1, ENOENT);
    ORVABUILDFILE *pObjs = nullptr;
    ASSERT_EQ(ORVASpaceBuildFileGet(&pObjs), 0);
    // Makes sure the fault was met. Without this the test could pass without having tried the
    // case.
    EXPECT_EQ(FaultHits(id), 1u);
    FaultClearAll();
    ASSERT_NE(pObjs, nullptr);
    EXPECT_STREQ(pObjs->szPath, "/volume2");
    EXPECT_EQ(pObjs->pNext, nullptr);
    ORVASpaceBuildFileObjectFree(pObjs);
}

TEST(SpaceBuildFile, FolderThatIsNotOursIsLeftAlone)
{
    // A dead builder's file is used because it is the one the reader would delete. If the symbolic
    // link were followed, a file outside the folder would be lost.
    const std::string deadName = "space_building_" + std::to_string(DeadPid()) + "_1";
    WriteFile("/tmp/elsewhere/" + deadName, "path=/volume1\n");
    ASSERT_EQ(symlink("/tmp/elsewhere", "/tmp/space"), 0);
    size_t mark = SyslogMark();
    ORVABUILDFILE *pObjs = nullptr;
    EXPECT_EQ(ORVASpaceBuildFileGet(&pObjs), -1);
    EXPECT_EQ(pObjs, nullptr);
    EXPECT_TRUE(SyslogHas(mark, "space_build_file_get:<digits> Failed to access /tmp/space, errno=<any>"));
    EXPECT_TRUE(FileExists("/tmp/elsewhere/" + deadName));
}

TEST(SpaceBuildFile, PushPutsLaterObjectsAfterTheHead)
{
    ORVABUILDFILE *pList = nullptr;
    ORVABUILDFILE *a = ORVASpaceBuildFileObjectAlloc(), *b = ORVASpaceBuildFileObjectAlloc(),
                  *c = ORVASpaceBuildFileObjectAlloc();
    // The first push sets the head and each later one goes in directly behind it: a, then a b,
    // then a c b. The head never moves, so a pointer to it stays good.
    ORVASpaceBuildFileObjectPush(&pList, a);
    ORVASpaceBuildFileObjectPush(&pList, b);
    ORVASpaceBuildFileObjectPush(&pList, c);
    ASSERT_EQ(pList, a);
    ASSERT_EQ(a->pNext, c);
    ASSERT_EQ(c->pNext, b);
    EXPECT_EQ(b->pNext, nullptr);
    // One call on the head releases all three objects, so a, b and c must not be freed on their
    // own.
    ORVASpaceBuildFileObjectFree(pList);
    ORVASpaceBuildFileObjectFree(nullptr);
}

TEST(SpaceBuildList, RecordsComeFirstLastMiddleOfTheReading)
{
    for (int i = 1; i <= 3; i++) {
        WriteFile(kDir + OwnName(i), "path=/volume" + std::to_string(i) + "\nspace_type=1\n");
    }
    // The order the folder lists them in.
    std::vector<std::string> read;
    // The order of readdir is up to the file system, so the test asks for it instead of assuming
    // 1, 2, 3. It relies on the folder giving the same order again while nothing in it changes.
    DIR *d = opendir("/tmp/space");
    while (struct dirent *e = readdir(d)) {
        std::string name = e->d_name;
        if (name.rfind("space_building_", 0) == 0) {
            read.push_back(name);
        }
    }
    closedir(d);
    ASSERT_EQ(read.size(), 3u);
    auto volumeOf = [](const std::string &name) { return "/volume" + name.substr(name.size() - 1); };
    ORVASPACEINFO *pList = BuildList();
    std::vector<std::string> got;
    for (ORVASPACEINFO *p = pList; p != nullptr; p = p->pNext) {
        got.emplace_back(p->szReference);
    }
    // With files read as r0, r1, r2 the object list becomes r0, r2, r1, because later objects go
    // in behind the head. The records are made in that same order.
    EXPECT_EQ(got, (std::vector<std::string>{volumeOf(read[0]), volumeOf(read[2]), volumeOf(read[1])}));
    ORVASpaceInfoFree(pList);
}

TEST(SpaceBuildList, RecordFieldsByTypeAndTask)
{
    const std::string pid = std::to_string(getpid());
    // The path key lands in different fields by type: types 1 and 2 put it into the reference,
    // type 4 into szPath, and type 32 into neither. For type 4 it also takes the place of the pool
    // path, so /dev/vg9 in the file becomes /dev/vg3.
    struct Case {
        const char *szFile;
        uint32_t spaceType;
        const char *szPath;
        const char *szReference;
        const char *szPoolPath;
        int32_t task;
        uint32_t step;
        uint32_t flags;
        int unavailable;
        bool fArray;
    } const cases[] = {
        {"path=/volume1\nspace_type=1\ndevice_type=2\nbuild_task=1\nstep=1\npool_path=/dev/md2\n"
         "disks=/dev/hda3,/dev/hdb3,/dev/hdc3\nis_add_spare=1\nraid_level=4\n",
         1, "", "/volume1", "/dev/md2", 1, 1, 0, 0, true},
        {"path=iqn.target\nspace_type=2\ndevice_type=1\nbuild_task=3\nstep=1\npool_path=/dev/vg1\n",
         2, "", "iqn.target", "/dev/vg1", 3, 1, 8, 1, false},
        {"path=/volume2\nspace_type=1\ndevice_type=2\nbuild_task=14\nstep=14\n",
         1, "", "/volume2", "", 14, 14, 8, 1, false},
        {"path=/dev/vg3\nspace_type=4\ndevice_type=1\nbuild_task=2\nstep=1\npool_path=/dev/vg9\n",
         4, "/dev/vg3", "", "/dev/vg3", 2, 1, 0, 0, false},
        {"path=/volume3\nspace_type=1\ndevice_type=3\nbuild_task=1\nstep=1\ndisks=/dev/sdc1\n",
         1, "", "/volume3", "", 1, 1, 0, 0, false},
        {"path=/volume4\nspace_type=32\ndevice_type=2\nbuild_task=2\nstep=1\n",
         32, "", "", "", 2, 1, 0, 0, false},
    };
    for (const Case &c : cases) {
        // Each case has to be the only building file, or the record looked at might come from the
        // case before.
        RunProgram({"/bin/rm", "-rf", "/tmp/space"});
        WriteFile(kDir + OwnName(1), std::string(c.szFile) + "pid=" + pid + "\n");
        ORVASPACEINFO *p = BuildList();
        ASSERT_NE(p, nullptr) << c.szFile;
        EXPECT_EQ(p->pNext, nullptr);
        EXPECT_EQ(p->spaceType, c.spaceType) << c.szFile;
        EXPECT_STREQ(p->szPath, c.szPath) << c.szFile;
        EXPECT_STREQ(p->szReference, c.szReference) << c.szFile;
        EXPECT_STREQ(p->szPoolPath, c.szPoolPath) << c.szFile;
        EXPECT_EQ(p->status.status, 3u) << c.szFile;
        EXPECT_EQ(p->status.task, c.task) << c.szFile;
        EXPECT_EQ(p->status.step, c.step) << c.szFile;
        EXPECT_EQ(p->status.builder, static_cast<uint32_t>(getpid())) << c.szFile;
        // Flag 8 is set in the same two cases that are reported as unavailable, those with tasks 3
        // and 14.
        EXPECT_EQ(p->status.flags, c.flags) << c.szFile;
        EXPECT_EQ(ORVASpaceIsUnavailable(p), c.unavailable) << c.szFile;
        // Only the first case gets an array. The one with device type 3 names a disk too, but
        // stands on that disk directly.
        EXPECT_EQ(p->pRaidList != nullptr, c.fArray) << c.szFile;
        if (c.fArray) {
            ASSERT_EQ(p->pRaidList->pNext, nullptr);
            const RAID_INFO *a = p->pRaidList->pInfo;
            EXPECT_EQ(a->level, 4u);
            // Three disks are listed but is_add_spare makes the last one a spare, so the array
            // counts 3 - 1 = 2 disks. The spare stays in the member list with state 16 instead of
            // 1.
            EXPECT_EQ(a->raidDisks, 2);
            EXPECT_STREQ(a->szPath, "");
            std::vector<std::pair<std::string, uint32_t>> members;
            for (const ORVARAIDDISK *d = a->pDisks; d != nullptr; d = d->pNext) {
                members.emplace_back(d->szDevPath, d->state);
            }
            EXPECT_EQ(members, (std::vector<std::pair<std::string, uint32_t>>{
                                   {"/dev/hda3", 1}, {"/dev/hdb3", 1}, {"/dev/hdc3", 16}}));
        }
        ORVASpaceInfoFree(p);
    }
}

TEST(SpaceBuildList, ProgressByStep)
{
    // Copy progress is added up over the disks and given in units of 1048576: hda gives 2 of 8 and
    // hdb 1 of 4, together 3 of 12.
    WriteFile("/tmp/orvadd.hda", "2097152/8388608\n");
    WriteFile("/tmp/orvadd.hdb", "1048576/4194304\n");
    WriteFile("/tmp/orvadd.hdc", "copying\n");
    WriteFile("/dev/md2", "");
    WriteFile("/dev/md3", "");
    WriteFile("/tmp/mkfs.progress.md2", "120/480\n");
    WriteFile("/tmp/resize2fs.progress.md2", "42.5\n");
    // The resize case has its progress file and also a listed resize2fs process on md2. Its 42.5
    // percent is cut to 42 of 100.
    FakeProgram ps;
    ps.out = "  PID TTY      STAT   TIME COMMAND\n  812 ?        D      0:03 resize2fs -p /dev/md2\n";
    InstallFakeProgram("/bin/ps", ps);
    struct Case {
        int step;
        const char *szDevices;
        uint64_t ullDone;
        uint64_t ullTotal;
    } const cases[] = {
        {2, "/dev/hda /dev/hdb,/dev/md9", 3, 12},
        {3, "/dev/md2,/dev/md3", 0, 0},
        {6, "/dev/md2", 120, 480},
        {7, "/dev/md2", 42, 100},
        {9, "/dev/md2", 1, 0},
        {13, "", 1, 0},
        {14, "/dev/md2", 0, 0},
        {1, "/dev/md2", 0, 0},
        {6, "/dev/md7", 0, 0},           // no progress file: the source fails
        {2, "/dev/hda /dev/hdz", 2, 8},  // no copy running on hdz
        {2, "/dev/hda /dev/hdc", 0, 0},  // hdc's copy file cannot be read: the source fails
        {4, "/dev/md8", 0, 0},           // no such array device
    };
    for (const Case &c : cases) {
        RunProgram({"/bin/rm", "-rf", "/tmp/space"});
        WriteFile(kDir + OwnName(1), "path=/volume1\nspace_type=1\nbuild_task=2\nstep=" + std::to_string(c.step) +
                                         "\nbuilding_devices=" + c.szDevices + "\n");
        ORVASPACEINFO *p = BuildList();
        ASSERT_NE(p, nullptr) << c.step << " " << c.szDevices;
        // A source that cannot be read gives 0 of 0 and does not fail the record. One unreadable
        // copy file also drops the share of the others: hda with hdc gives 0, not 2 of 8, while
        // hdz, which has no copy file, is left out of the sum.
        EXPECT_EQ(p->status.ullProgressDone, c.ullDone) << c.step << " " << c.szDevices;
        EXPECT_EQ(p->status.ullProgressTotal, c.ullTotal) << c.step << " " << c.szDevices;
        EXPECT_STREQ(p->szReference, "/volume1");
        ORVASpaceInfoFree(p);
    }
}
