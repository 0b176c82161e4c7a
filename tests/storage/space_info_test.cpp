// Space records: list helpers, availability, device sizes, disk containers,
// the "/tmp/space" folder, the filter and the search.
#include <dirent.h>
#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "orva/storage.h"
#include "sandbox/disk_harness.h"
#include "sandbox/harness.h"

using namespace orvatest;

// Filters are written with designated fields; the others are null.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// Exercises the calls on space records with hand-built data: pushing, splitting and freeing lists,
// reading the availability flags, sizing a device, classing disks by container, making /tmp/space,
// and filtering and searching. Arrays are pushed into a record and freed with it, while a volume
// group shared by several records lives until its refCount is used up. Checks of error codes clear
// the code before the call, and checks of the log take a mark first, so that older results can't
// satisfy them. The search test relies on the filter rules that the match test goes through field
// by field.
ORVASPACEINFO *Record(const char *szPath)
{
    ORVASPACEINFO *p = ORVASpaceInfoAlloc();
    EXPECT_NE(p, nullptr);
    snprintf(p->szPath, sizeof(p->szPath), "%s", szPath);
    return p;
}

// Collects the node addresses in link order, so one comparison checks both which records are in
// the list and their order.
std::vector<ORVASPACEINFO *> Nodes(ORVASPACEINFO *pList)
{
    std::vector<ORVASPACEINFO *> v;
    for (; pList != nullptr; pList = pList->pNext) {
        v.push_back(pList);
    }
    return v;
}

// An array with its md path and members (partition paths).
RAID_INFO *Array(const char *szPath, const std::vector<std::string> &members)
{
    RAID_INFO *pInfo = ORVARaidInfoAlloc();
    snprintf(pInfo->szPath, sizeof(pInfo->szPath), "%s", szPath);
    for (const std::string &m : members) {
        ORVARAIDDISK *pDisk = ORVARaidDiskListAlloc();
        snprintf(pDisk->szDevPath, sizeof(pDisk->szDevPath), "%s", m.c_str());
        ORVARaidDiskListPush(&pInfo->pDisks, pDisk);
    }
    return pInfo;
}

// ASSERT_EQ needs a function that returns void, and its failure leaves only this helper, not the
// calling test. After the push the array belongs to the record.
void AddArray(ORVASPACEINFO *p, const char *szPath, const std::vector<std::string> &members)
{
    ASSERT_EQ(ORVARaidListPush(&p->pRaidList, Array(szPath, members)), 0);
}

// The count includes the two dot entries and the descriptor of the listing itself. That excess is
// the same each time, so only the difference between two calls means something.
int OpenFds()
{
    int n = 0;
    DIR *d = opendir("/proc/self/fd");
    while (readdir(d) != nullptr) {
        n++;
    }
    closedir(d);
    return n;
}

}  // namespace

TEST(SpaceInfoList, PushCountSplitAndNulls)
{
    ORVASPACEINFO *pList = nullptr;
    ORVASPACEINFO *a = Record("/dev/md2"), *b = Record("/dev/md3"), *c = Record("/dev/vg1");
    // A pushed record ends the list even when it still points elsewhere.
    b->pNext = a;
    ASSERT_EQ(ORVASpaceInfoPush(&pList, a), 0);
    // The list already starts with a, so keeping b's old link would close a ring from a to b and
    // back, and Nodes would not end.
    ASSERT_EQ(ORVASpaceInfoPush(&pList, b), 0);
    ASSERT_EQ(ORVASpaceInfoPush(&pList, c), 0);
    EXPECT_EQ(Nodes(pList), (std::vector<ORVASPACEINFO *>{a, b, c}));
    EXPECT_EQ(ORVASpaceInfoCount(pList), 3);
    EXPECT_EQ(ORVASpaceInfoCount(nullptr), 0);

    size_t mark = SyslogMark();
    OLIBCErrSet(0);
    EXPECT_EQ(ORVASpaceInfoPush(nullptr, a), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    OLIBCErrSet(0);
    EXPECT_EQ(ORVASpaceInfoPush(&pList, nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_TRUE(SyslogHas(mark, "space_info_push:<digits> Bad parameters"));
    // The refused pushes must leave the three records in place.
    EXPECT_EQ(ORVASpaceInfoCount(pList), 3);

    // Middle, last, head; a record not in the list; nulls.
    ORVASPACEINFO *stranger = Record("/dev/md9");
    // Taking b, then c, then a covers a relink in the middle, a cut at the end and a change of the
    // caller's head pointer.
    EXPECT_EQ(ORVASpaceSplitFromList(&pList, b), b);
    // The link has to be cleared, because ORVASpaceInfoFree follows it and would take the rest of
    // the list along.
    EXPECT_EQ(b->pNext, nullptr);
    EXPECT_EQ(Nodes(pList), (std::vector<ORVASPACEINFO *>{a, c}));
    // Records are found by address, and a miss leaves the list as it was.
    EXPECT_EQ(ORVASpaceSplitFromList(&pList, stranger), nullptr);
    EXPECT_EQ(ORVASpaceSplitFromList(&pList, c), c);
    EXPECT_EQ(Nodes(pList), (std::vector<ORVASPACEINFO *>{a}));
    EXPECT_EQ(ORVASpaceSplitFromList(&pList, a), a);
    EXPECT_EQ(pList, nullptr);
    mark = SyslogMark();
    EXPECT_EQ(ORVASpaceSplitFromList(nullptr, a), nullptr);
    EXPECT_EQ(ORVASpaceSplitFromList(&pList, nullptr), nullptr);
    EXPECT_TRUE(SyslogHas(mark, "space_split_from_list:<digits> bad parameters"));

    // Head of a full list.
    ORVASpaceInfoPush(&pList, a);
    ORVASpaceInfoPush(&pList, b);
    EXPECT_EQ(ORVASpaceSplitFromList(&pList, a), a);
    EXPECT_EQ(a->pNext, nullptr);
    EXPECT_EQ(Nodes(pList), (std::vector<ORVASPACEINFO *>{b}));
    // Only b is in the list here; pushing the other three back lets one call free all four
    // records.
    ORVASpaceInfoPush(&pList, c);
    ORVASpaceInfoPush(&pList, a);
    ORVASpaceInfoPush(&pList, stranger);
    ORVASpaceInfoFree(pList);
    ORVASpaceInfoFree(nullptr);
}

TEST(SpaceInfoList, SharedVolumeGroupFreedOnceInEveryOrder)
{
    // Three records share one group (count 3); freeing them one by one in any
    // order frees the group with the last, with their arrays (ASan checks
    // double frees and leaks).
    const int orders[][3] = {{0, 1, 2}, {2, 1, 0}, {1, 0, 2}, {1, 2, 0}};
    for (const auto &order : orders) {
        ORVAVGINFO *pVg = ORVALvmVgInfoAlloc();
        ASSERT_NE(pVg, nullptr);
        ORVALVINFO *pLv = ORVALvmLvInfoAlloc();
        ORVALvmLvListAppend(&pVg->pLVList, pLv);
        OLIBCSzListPush(&pVg->pslPVList, "/dev/md2");
        // The test sets the count by hand, and it has to equal the number of records that are
        // given the group below.
        pVg->refCount = 3;
        ORVASPACEINFO *pList = nullptr;
        std::vector<ORVASPACEINFO *> recs;
        for (int i = 0; i < 3; i++) {
            ORVASPACEINFO *p = Record("/dev/vg1/volume_1");
            p->pVgInfo = pVg;
            // Each record gets an array of its own, although the paths are equal; only the group
            // is shared.
            AddArray(p, "/dev/md2", {"/dev/hda3", "/dev/hdb3"});
            ORVASpaceInfoPush(&pList, p);
            recs.push_back(p);
        }
        for (int i : order) {
            // Splitting first makes the free below release this record alone and not those after
            // it.
            ASSERT_EQ(ORVASpaceSplitFromList(&pList, recs[i]), recs[i]);
            ORVASpaceInfoFree(recs[i]);
        }
        EXPECT_EQ(pList, nullptr);
    }
    // A whole list sharing one group.
    ORVAVGINFO *pVg = ORVALvmVgInfoAlloc();
    // Here both references are dropped within a single call, while it walks the list.
    pVg->refCount = 2;
    ORVASPACEINFO *pList = nullptr;
    for (int i = 0; i < 2; i++) {
        ORVASPACEINFO *p = Record("/dev/vg1");
        p->pVgInfo = pVg;
        ORVASpaceInfoPush(&pList, p);
    }
    ORVASpaceInfoFree(pList);
}

TEST(SpaceIsUnavailable, ByFlags)
{
    // A missing record counts as unavailable, not as an error.
    EXPECT_EQ(ORVASpaceIsUnavailable(nullptr), 1);
    ORVASPACEINFO info = {};
    const struct {
        uint32_t flags;
        // Bits 1, 4 and 8 each make a space unavailable, while 2 and 16 alone do not. The value 3
        // is 1 plus 2 and shows that bit 2 does not hide bit 1.
        int expected;
    } cases[] = {{0, 0}, {2, 0}, {16, 0}, {1, 1}, {4, 1}, {8, 1}, {3, 1}};
    for (const auto &c : cases) {
        info.status.flags = c.flags;
        EXPECT_EQ(ORVASpaceIsUnavailable(&info), c.expected) << c.flags;
    }
}

TEST(SpaceDeviceSizeGet, BlockDeviceAndRefusals)
{
    // 8 << 20 is 8388608, the value expected below, so the size is given in bytes and not in
    // sectors.
    MakeImage("/tmp/hdb.img", 8 << 20);
    LoopAttach("/tmp/hdb.img", "/dev/hdb");
    WriteFile("/tmp/plain", std::string(4096, 'x'));
    syslog(LOG_DEBUG, "the log's own socket opens now, not inside the count");
    const int nFds = OpenFds();

    uint64_t ull = 0;
    ASSERT_EQ(ORVASpaceDeviceSizeGet("/dev/hdb", &ull), 0);
    EXPECT_EQ(ull, 8388608u);

    size_t mark = SyslogMark();
    // The 7 is a marker: a failed call must leave the caller's value untouched.
    ull = 7;
    // A plain file can be opened but has no block device size, so this reaches the failure that
    // comes after the open.
    EXPECT_EQ(ORVASpaceDeviceSizeGet("/tmp/plain", &ull), -1);
    EXPECT_EQ(ull, 7u);
    EXPECT_TRUE(SyslogHas(mark, "space_device_size_get:<digits> Failed to get size of device : /tmp/plain , "
                                "errno = <any>"));

    OLIBCErrSet(0);
    // No such device exists here, and the open failure has its own code, 0x0900, apart from 0x0D00
    // for bad parameters.
    EXPECT_EQ(ORVASpaceDeviceSizeGet("/dev/hdz", &ull), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0900u);
    OLIBCErrSet(0);
    mark = SyslogMark();
    EXPECT_EQ(ORVASpaceDeviceSizeGet(nullptr, &ull), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    OLIBCErrSet(0);
    EXPECT_EQ(ORVASpaceDeviceSizeGet("/dev/hdb", nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_TRUE(SyslogHas(mark, "space_device_size_get:<digits> Bad parameters"));
    // Covers the success, the failed size query, the failed open and the null arguments: none may
    // leave a descriptor open.
    EXPECT_EQ(OpenFds(), nFds);
}

TEST(SpaceDiskListContainerType, InternalUsbAndBadPaths)
{
    WriteFile("/etc.defaults/orvainfo.conf", "usbportcfg=\"0xe\"\n");
    OLIBSZLIST *psl = OLIBCSzListAlloc(512);
    OLIBCSzListPush(&psl, "/dev/hda3");
    OLIBCSzListPush(&psl, "/dev/hdb3");
    OLIBCSzListPush(&psl, "/dev/xyz");
    ORVASPACECONTAINER res = {};
    size_t mark = SyslogMark();
    // The unreadable path /dev/xyz is logged and skipped; the two internal disks are still counted
    // and the call succeeds.
    ASSERT_EQ(ORVASpaceDiskListContainerType(psl, &res), 0);
    EXPECT_EQ(res.container, 2u);
    EXPECT_EQ(res.internalCount, 2);
    EXPECT_EQ(res.eboxCount, 0);
    EXPECT_TRUE(SyslogHas(mark, "space_disk_list_container_type:<digits> Bad disk path: /dev/xyz"));

    // USB members are not counted.
    OLIBCSzListReset(psl);
    OLIBCSzListPush(&psl, "/dev/sda3");
    OLIBCSzListPush(&psl, "/dev/sdb3");
    // Nines differ from the earlier results, so a container still at 9 shows that the failed call
    // did not set it.
    res = {9, 9, 9};
    mark = SyslogMark();
    EXPECT_EQ(ORVASpaceDiskListContainerType(psl, &res), -1);
    EXPECT_EQ(res.container, 9u);
    EXPECT_TRUE(SyslogHas(mark, "space_disk_list_container_type:<digits> Impossible!! internal/ebox disk Count are "
                                "both 0"));
    std::vector<SyslogLine> lines = SyslogSince(mark);
    // SyslogHas checks only the text, so the line itself is looked up to get at its priority.
    auto impossible = std::find_if(lines.begin(), lines.end(),
                                   [](const SyslogLine &l) { return l.text.find("Impossible") != std::string::npos; });
    // Has to stop the test on a miss, since the end iterator must not be dereferenced below.
    ASSERT_NE(impossible, lines.end());
    // The low three bits hold the severity; the mask strips the facility that syslog adds above
    // them.
    EXPECT_EQ(impossible->priority & 7, LOG_DEBUG);

    EXPECT_EQ(ORVASpaceDiskListContainerType(nullptr, &res), -1);
    EXPECT_EQ(ORVASpaceDiskListContainerType(psl, nullptr), -1);
    OLIBCSzListFree(psl);
}

TEST(SpaceTmpFolderCreate, MakesOrAcceptsOnlyOurDirectory)
{
    // Under this mask a plain mkdir would give at most 0700, so the 0755 below shows that the mode
    // does not depend on the caller's mask.
    mode_t old = umask(077);
    ASSERT_EQ(ORVASpaceTmpFolderCreate(), 0);
    EXPECT_EQ(umask(old), 077u);  // left alone
    EXPECT_EQ(FileMode("/tmp/space"), 0755u);
    // The folder now exists with the right owner, so a second call accepts it.
    EXPECT_EQ(ORVASpaceTmpFolderCreate(), 0);

    struct Case {
        const char *szWhat;
        // The lambdas capture nothing, so they convert to this plain function pointer.
        void (*lay)();
    } const cases[] = {
        {"link", [] { MkdirP("/tmp/elsewhere"); ASSERT_EQ(symlink("/tmp/elsewhere", "/tmp/space"), 0); }},
        {"file", [] { WriteFile("/tmp/space", "x"); }},
        {"other owner", [] { MkdirP("/tmp/space"); ASSERT_EQ(chown("/tmp/space", 1234, 1234), 0); }},
    };
    for (const Case &c : cases) {
        // Clears what the previous step laid. For the link this removes the link only, not the
        // folder it points to.
        RunProgram({"/bin/rm", "-rf", "/tmp/space"});
        c.lay();
        size_t mark = SyslogMark();
        // The link leads to a real directory, so a check that follows links would wrongly accept
        // it.
        EXPECT_EQ(ORVASpaceTmpFolderCreate(), -1) << c.szWhat;
        EXPECT_TRUE(SyslogHas(mark, "space_tmp_folder_create:<digits> Failed to mkdir : /tmp/space , errno=<any>"))
            << c.szWhat;
    }
}

namespace {

// A space with fields the filter looks at.
struct SpaceFixture {
    ORVASPACEINFO *p = nullptr;
    // Each fixture starts with the reference /volume1 and status 1; a test that needs other values
    // overwrites them afterwards.
    SpaceFixture(uint32_t spaceType, uint32_t devType, const char *szPath, const char *szPoolPath)
    {
        p = ORVASpaceInfoAlloc();
        p->spaceType = spaceType;
        p->devType = devType;
        snprintf(p->szPath, sizeof(p->szPath), "%s", szPath);
        snprintf(p->szPoolPath, sizeof(p->szPoolPath), "%s", szPoolPath);
        snprintf(p->szReference, sizeof(p->szReference), "/volume1");
        p->status.status = 1;
    }
    // Also releases the arrays and the group that a test hangs on the record later. The case table
    // keeps plain pointers, so the fixtures must outlive it.
    ~SpaceFixture() { ORVASpaceInfoFree(p); }
};

}  // namespace

TEST(SpaceFilterMatch, EachFieldAndTheOrder)
{
    WriteFile("/etc.defaults/orvainfo.conf", "usbportcfg=\"0xe\"\n");
    SpaceFixture md(1, 2, "/dev/md2", "/dev/md2");
    AddArray(md.p, "/dev/md2", {"/dev/hda3", "/dev/hdb3"});
    // The volume lies inside a group, so its own path and its pool path differ, and its array
    // /dev/md3 is not the one md uses.
    SpaceFixture lv(1, 1, "/dev/vg1/volume_2", "/dev/vg1");
    AddArray(lv.p, "/dev/md3", {"/dev/hdc3"});
    lv.p->pVgInfo = ORVALvmVgInfoAlloc();
    snprintf(lv.p->pVgInfo->szPath, sizeof(lv.p->pVgInfo->szPath), "/dev/vg1");
    snprintf(lv.p->pVgInfo->szUUID, sizeof(lv.p->pVgInfo->szUUID), "u-1");
    SpaceFixture pool(4, 1, "/dev/vg1", "/dev/vg1");
    // The reference equals the one its case asks for, so the refusal there comes from the type and
    // not from different text.
    snprintf(pool.p->szReference, sizeof(pool.p->szReference), "/dev/vg1");
    // Keeps the default /volume1, so a reference filter can refuse it only because of type 16.
    SpaceFixture unused(16, 2, "/dev/md4", "/dev/md4");
    // Has no array, so the disk test has to go by the record's own path: /dev/sdc2 matches
    // /dev/sdc1 because both are on sdc, while /dev/sdd1 does not.
    SpaceFixture disk(1, 3, "/dev/sdc1", "/dev/sdc1");
    // Its array does hold /dev/hda3, yet a disk filter must not match, because the disk test does
    // not take device type 7.
    SpaceFixture odd(1, 7, "/dev/md5", "/dev/md5");
    AddArray(odd.p, "/dev/md5", {"/dev/hda3"});

    // The types value is a set of bits: 3 is 1 plus 2, so it takes types 1 and 2 but not 4. The
    // filter holds pointers, with null meaning not asked, so these values need addresses that last
    // as long as the table.
    const uint32_t types3 = 3, types4 = 4, types1 = 1, status1 = 1, status3 = 3;
    struct Case {
        const char *szWhat;
        // Fields left null are not tested, and those set must all match. The last case fills the
        // fields by position, so it depends on their order in the struct.
        ORVASPACEFILTER f;
        const ORVASPACEINFO *p;
        int expected;
    } const cases[] = {
        {"no field", {}, md.p, 1},
        {"types 3 takes 1", {.pTypes = &types3}, md.p, 1},
        {"types 3 takes 2", {.pTypes = &types3}, [] {
             // Static, because the case keeps the pointer after the lambda has returned.
             static ORVASPACEINFO iscsi = {};
             iscsi.spaceType = 2;
             return static_cast<const ORVASPACEINFO *>(&iscsi);
         }(), 1},
        {"types 3 not 4", {.pTypes = &types3}, pool.p, 0},
        {"types 4 takes a pool", {.pTypes = &types4}, pool.p, 1},
        {"array path", {.szArrayPath = "/dev/md3"}, lv.p, 1},
        {"array path other", {.szArrayPath = "/dev/md2"}, lv.p, 0},
        {"reference", {.szReference = "/volume1"}, md.p, 1},
        {"reference other", {.szReference = "/volume2"}, md.p, 0},
        {"reference never a pool", {.szReference = "/dev/vg1"}, pool.p, 0},
        {"reference bad type", {.szReference = "/volume1"}, unused.p, 0},
        {"path", {.szPath = "/dev/md2"}, md.p, 1},
        {"path other", {.szPath = "/dev/md20"}, md.p, 0},
        {"pool path inside", {.szPoolPath = "/dev/vg1"}, lv.p, 1},
        {"pool path of a pool itself", {.szPoolPath = "/dev/vg1"}, pool.p, 0},
        {"pool path other", {.szPoolPath = "/dev/vg2"}, lv.p, 0},
        {"vg uuid", {.szVgUuid = "u-1"}, lv.p, 1},
        {"vg uuid other", {.szVgUuid = "u-2"}, lv.p, 0},
        {"vg uuid without group", {.szVgUuid = "u-1"}, md.p, 0},
        {"disk in an array", {.szDisk = "/dev/hdb3"}, md.p, 1},
        {"disk not in an array", {.szDisk = "/dev/hdc3"}, md.p, 0},
        {"disk on type 3", {.szDisk = "/dev/sdc2"}, disk.p, 1},
        {"disk on type 3 other disk", {.szDisk = "/dev/sdd1"}, disk.p, 0},
        {"disk on type 7", {.szDisk = "/dev/hda3"}, odd.p, 0},
        {"status", {.pStatus = &status1}, md.p, 1},
        {"status other", {.pStatus = &status3}, md.p, 0},
        {"vg path", {.szVgPath = "/dev/vg1"}, lv.p, 1},
        {"vg path other", {.szVgPath = "/dev/vg2"}, lv.p, 0},
        {"vg path without group", {.szVgPath = "/dev/vg1"}, md.p, 0},
        {"all set", {"/volume1", "/dev/vg1/volume_2", "/dev/hdc3", "/dev/vg1", "u-1", "/dev/md3", "/dev/vg1",
                     &status1, &types1}, lv.p, 1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ORVASpaceFilterMatch(&c.f, c.p), c.expected) << c.szWhat;
    }
    ORVASPACEFILTER none = {};
    // A null filter matches nothing, unlike an empty one, which the first case shows to match.
    EXPECT_EQ(ORVASpaceFilterMatch(nullptr, md.p), 0);
    EXPECT_EQ(ORVASpaceFilterMatch(&none, nullptr), 0);

    // The reference of a type without references is logged, unless the
    // types test has already failed.
    ORVASPACEFILTER byRef = {.szReference = "/volume1"};
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVASpaceFilterMatch(&byRef, unused.p), 0);
    EXPECT_TRUE(SyslogHas(mark, "space_filter_match:<digits> bad space type: 16"));
    // 16 shares no bit with 1, so the types test refuses the record before its reference is looked
    // at, and nothing is logged.
    byRef.pTypes = &types1;
    mark = SyslogMark();
    EXPECT_EQ(ORVASpaceFilterMatch(&byRef, unused.p), 0);
    EXPECT_TRUE(SyslogTextsSince(mark).empty());
}

TEST(SpaceInfoSearch, FirstMatchNoneAndNullFilter)
{
    ORVASPACEINFO *pList = nullptr;
    // b and c share a path, so the search has to return the earlier one.
    ORVASPACEINFO *a = Record("/dev/md2"), *b = Record("/dev/md3"), *c = Record("/dev/md3");
    ORVASpaceInfoPush(&pList, a);
    ORVASpaceInfoPush(&pList, b);
    ORVASpaceInfoPush(&pList, c);
    ORVASPACEFILTER f = {.szPath = "/dev/md3"};
    ORVASPACEINFO *pFound = nullptr;
    EXPECT_EQ(ORVASpaceInfoSearch(pList, &f, &pFound), 1);
    // The result points into the list and is not a copy, so freeing the list is enough.
    EXPECT_EQ(pFound, b);
    // The result pointer is optional; a caller may ask only whether there is a match.
    EXPECT_EQ(ORVASpaceInfoSearch(pList, &f, nullptr), 1);
    f.szPath = "/dev/md4";
    EXPECT_EQ(ORVASpaceInfoSearch(pList, &f, &pFound), 0);
    // pFound still held b from the first search, so a miss has to set it to null.
    EXPECT_EQ(pFound, nullptr);
    EXPECT_EQ(ORVASpaceInfoSearch(nullptr, &f, &pFound), 0);
    // A null filter is an error, -1, while an empty list is only a search without a match, 0.
    EXPECT_EQ(ORVASpaceInfoSearch(pList, nullptr, &pFound), -1);
    ORVASpaceInfoFree(pList);
}
