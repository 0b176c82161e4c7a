// Service data folders: the small answers, the volume decision over the
// real volume list, making a service's folder or share, and removing it.
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "orva/error.h"
#include "orva/fs.h"
#include "orva/share.h"
#include "svcdata_fixture.h"

using namespace orvatest;
using namespace svcdatatest;

namespace {

// The record is a local copy, so the pointer handed to ORVAServiceDataRemove is good for that call
// only. An id that cannot be looked up is already reported as a test failure inside Info.
int Remove(int id)
{
    const ORVASERVICEINFO info = Info(id);
    return ORVAServiceDataRemove(&info);
}

}  // namespace

// The answer is the bit numbered by the type: type 4 is bit 0x10, so mask 0x10 gives 1 and 0x20
// gives 0, and type 6 lies just above the bits of 0x3F. Types outside 0 to 6 give -1, even with
// every bit set.
TEST(ServiceFSTypeInMask, Table)
{
    struct Case {
        int type;
        uint32_t mask;
        int expected;
    } cases[] = {
        {4, 0x10, 1}, {4, 0x20, 0}, {0, 0x1, 1},    {2, 0x4, 1},   {6, 0x40, 1},   {6, 0x3F, 0},
        {3, 0x8, 1},  {3, 0x4, 0},  {7, 0x7F, -1}, {-1, 0x7F, -1}, {-1, 0x1, -1}, {100, 0xFFFFFFFF, -1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ORVAFSTypeInMask(c.type, c.mask), c.expected) << c.type << " " << c.mask;
    }
    // An empty mask outranks the range check: types -1, 7 and 8 answer 0 here, though they answer
    // -1 in the table above.
    for (int type = -1; type <= 8; type++) {
        EXPECT_EQ(ORVAFSTypeInMask(type, 0), 0) << type;
    }
}

// The return value has three meanings: 0 when the name was written, the size needed when the
// buffer is too short, and -1 for arguments that cannot be used. Callers that test only for a
// negative value would miss the short buffer.
TEST(ServiceDataFolderGet, FormsAndShortBuffers)
{
    LayWorld();
    // The rows cover the name forms: a bare share name, "@" plus a name, and a name below a parent
    // "@" folder.
    struct Case {
        int id;
        const char *szFolder;
    } cases[] = {{2, "photo"}, {4, "@download"}, {7, "@database/mysql"}, {8, "@spool"}};
    for (const Case &c : cases) {
        const ORVASERVICEINFO info = Info(c.id);
        char sz[128];
        EXPECT_EQ(ORVAServiceDataFolderGet(&info, sz, sizeof(sz)), 0) << c.id;
        EXPECT_STREQ(sz, c.szFolder);
    }

    // "@database/mysql" needs 16 bytes with its NUL: never a cut name.
    const ORVASERVICEINFO mysql = Info(7);
    char sz[16];
    OLIBCErrSet(0);
    // The positive answer tells the caller how much to allocate before trying again. The buffer
    // must come back as an empty string, so that a caller who ignores the answer does not go on
    // with part of a path.
    EXPECT_EQ(ORVAServiceDataFolderGet(&mysql, sz, 15), 16);
    EXPECT_EQ(OLIBCErrGet(), 0x0200u);
    EXPECT_STREQ(sz, "");
    EXPECT_EQ(ORVAServiceDataFolderGet(&mysql, sz, 16), 0);
    EXPECT_STREQ(sz, "@database/mysql");

    // Only the share type differs from a record that has just worked, so the -1 below can come
    // from nothing else.
    ORVASERVICEINFO odd = mysql;
    odd.shareType = 3;
    const size_t mark = SyslogMark();
    EXPECT_EQ(ORVAServiceDataFolderGet(&odd, sz, sizeof(sz)), -1);
    EXPECT_TRUE(SyslogHas(mark, "service_data_folder_get:<digits> Unknown share type [3]"));
    // The error code is cleared first, because a code left by an earlier call could otherwise
    // satisfy the check.
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAServiceDataFolderGet(nullptr, sz, sizeof(sz)), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    // A buffer of size 0 is a bad argument and gives -1, not the size needed.
    EXPECT_EQ(ORVAServiceDataFolderGet(&mysql, sz, 0), -1);
}

// 0 stands both for a folder with entries and for a failed look, so only the error code tells them
// apart. Code that deletes or overwrites on "empty" must therefore test for 1.
TEST(ServiceDirIsEmpty, Answers)
{
    MkdirP("/tmp/empty");
    WriteFile("/tmp/full/one", "x");
    EXPECT_EQ(ORVAServiceDirIsEmpty("/tmp/empty"), 1);
    EXPECT_EQ(ORVAServiceDirIsEmpty("/tmp/full"), 0);
    struct Case {
        const char *szPath;
        uint32_t err;
    } cases[] = {{"/tmp/missing", 0xA100}, {"/tmp/full/one", 0xA100}, {"", 0x0D00}};
    // A missing path and a path that is a regular file share one code, 0xA100, while the empty
    // string is refused as a bad argument with 0x0D00.
    for (const Case &c : cases) {
        OLIBCErrSet(0);
        EXPECT_EQ(ORVAServiceDirIsEmpty(c.szPath), 0) << c.szPath;
        EXPECT_EQ(OLIBCErrGet(), c.err) << c.szPath;
    }
    EXPECT_EQ(ORVAServiceDirIsEmpty(nullptr), 0);
}

// The check answers 0 when the data fits on the new volume, 1 when it does not and -1 for bad
// parameters. Exactly as much data as free space still fits.
TEST(CheckTargetFolderSize, ComparesWithTheFreePages)
{
    Layout layout;
    layout.vol2Options = "size=64k";
    LayWorld(layout);
    // The sums below rest on this: 64k is 65536 bytes, or 16 pages of 4096. If the mount offered
    // another size, the test would stop here rather than fail in a confusing way later.
    ASSERT_EQ(ORVAGetFSAvailSize("/volume2"), 16 * kPage);
    WriteFile("/volume1/@database/mysql/a", std::string(15 * kPage, 'a'));
    WriteFile("/volume1/@database/mysql/sub/b", std::string(kPage, 'b'));
    WriteFile("/volume1/@download/c", std::string(16 * kPage, 'c'));
    // The files hold 15 + 1 = 16 pages, so the subfolder must be counted, and the count is equal
    // to the free space. The 16 pages of "@download" on the same volume must not be added, or the
    // answer would be 1.
    EXPECT_EQ(CheckTargetFolderSize("mysql", "@database", "/volume1", "/volume2"), 0);
    // A folder directly on the volume has no parent, which is passed as null.
    EXPECT_EQ(CheckTargetFolderSize("@download", nullptr, "/volume1", "/volume2"), 0);
    // Now 61440 + 4097 = 65537 bytes are needed, one more than the 65536 free.
    WriteFile("/volume1/@database/mysql/sub/b", std::string(kPage + 1, 'b'));
    EXPECT_EQ(CheckTargetFolderSize("mysql", "@database", "/volume1", "/volume2"), 1);

    struct Case {
        const char *szFolder;
        const char *szOld;
        const char *szNew;
    } cases[] = {{"mysql", "/volume1", ""}, {"mysql", "", "/volume2"}, {"", "/volume1", "/volume2"},
                 {nullptr, "/volume1", "/volume2"}, {"mysql", "/volume1", nullptr}};
    // The parent is good in each row, so the refusal comes from the folder, the old volume or the
    // new one.
    for (const Case &c : cases) {
        const size_t mark = SyslogMark();
        EXPECT_EQ(CheckTargetFolderSize(c.szFolder, "@database", c.szOld, c.szNew), -1);
        EXPECT_TRUE(SyslogHas(mark, "CheckTargetFolderSize(<digits>) Bad parameters."));
    }
}

// Checks the fixture itself: the placement tests below need "/volume1" in container 2 and
// "/volume2" in container 0. If this fails, look at LayWorld before the volume decision.
TEST(ServiceNewVolumeDecide, FixtureContainers)
{
    LayWorld();
    for (const auto &[szVol, container] : {std::pair{"/volume1", 2u}, std::pair{"/volume2", 0u}}) {
        ORVASPACEFILTER filter = {};
        filter.szReference = szVol;
        ORVASPACEINFO *pSpaces = nullptr;
        // This has to be fatal, because the next line reads through the pointer that the call
        // fills in. The list belongs to the caller, who frees it.
        ASSERT_EQ(ORVASpaceInfoEnum(&filter, &pSpaces), 1) << szVol;
        EXPECT_EQ(pSpaces->diskContainer, container) << szVol;
        ORVASpaceInfoFree(pSpaces);
    }
}

// Shows the order of the two rules: a volume that already holds the service's folder is taken
// first, and the placement test matters only when none does. The other way round, a service would
// be parted from its data.
TEST(ServiceNewVolumeDecide, DataAlreadyThereWins)
{
    LayWorld();
    const ORVASERVICEINFO mysql = Info(7);
    char szVol[52];
    // No volume holds "@database/mysql" yet, so this is the plain placement answer, to compare
    // with the one after the folder is made.
    EXPECT_EQ(ORVAServiceNewVolumeDecide(&mysql, szVol, sizeof(szVol)), 1);
    EXPECT_STREQ(szVol, "/volume1");
    // "/volume2" comes second and fails the placement test, yet holds the
    // data.
    MkdirP("/volume2/@database/mysql");
    EXPECT_EQ(ORVAServiceNewVolumeDecide(&mysql, szVol, sizeof(szVol)), 1);
    EXPECT_STREQ(szVol, "/volume2");
    // The search alone finds the same volume, which shows that the decision above came from the
    // data and not from the placement.
    EXPECT_EQ(ORVAServiceDataSearch(nullptr, &mysql, szVol, sizeof(szVol)), 1);
    EXPECT_STREQ(szVol, "/volume2");
}

// The record says "photo" and the share is called "Photo". A look-up that minded case would miss
// it, and the decision would fall back to "/volume1", where a new photo share goes in
// NewServiceShares.
TEST(ServiceNewVolumeDecide, SharedFolderIsWhereItsShareIs)
{
    // In any case of its name.
    LayWorld(WithShares(Section("Photo", "/volume2/Photo")));
    char szVol[52];
    const ORVASERVICEINFO photo = Info(2);
    EXPECT_EQ(ORVAServiceDataSearch(nullptr, &photo, szVol, sizeof(szVol)), 1);
    EXPECT_STREQ(szVol, "/volume2");
    EXPECT_EQ(ORVAServiceNewVolumeDecide(&photo, szVol, sizeof(szVol)), 1);
    EXPECT_STREQ(szVol, "/volume2");
}

// Walks one world through several states, so the order of the steps matters: the read-only remount
// stays in force to the end, and each rewrite of the configuration replaces the one before.
TEST(ServiceNewVolumeDecide, ContainerOfTheSpace)
{
    LayWorld();
    const ORVASERVICEINFO mysql = Info(7);
    char szVol[52] = "";
    // "/volume1": its disks are inside the unit.
    EXPECT_EQ(ORVAServiceNewVolumeDecide(&mysql, szVol, sizeof(szVol)), 1);
    EXPECT_STREQ(szVol, "/volume1");

    // Only "/volume2" writable: its space has other disks.
    ASSERT_EQ(mount(nullptr, "/volume1", nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    size_t mark = SyslogMark();
    OLIBCErrSet(0);
    // 0 means that the search ran and found no fitting volume, with 0x8300 as the reason; -1 is
    // kept for bad arguments and short buffers.
    EXPECT_EQ(ORVAServiceNewVolumeDecide(&mysql, szVol, sizeof(szVol)), 0);
    EXPECT_EQ(OLIBCErrGet(), 0x8300u);
    EXPECT_TRUE(SyslogHas(mark, "service_new_volume_decide_by_list:<digits> Space container type is 0"));

    // Unless the model allows spaces across units.
    WriteFile("/etc.defaults/orvainfo.conf",
              ReadFile("/etc.defaults/orvainfo.conf") + "supportraidcross=\"yes\"\n");
    // Nothing but the configuration file has changed since the refusal, so the decision has to see
    // its new content within the same process.
    EXPECT_EQ(ORVAServiceNewVolumeDecide(&mysql, szVol, sizeof(szVol)), 1);
    EXPECT_STREQ(szVol, "/volume2");

    // A volume whose space is not in the map fails the test.
    WriteFile("/etc.defaults/orvainfo.conf", "maxdisks=\"4\"\nusbportcfg=\"0x6\"\nsupportmysql=\"yes\"\n");
    // A list of one node, made by hand: the zeroed next pointer ends it. The rewrite above dropped
    // "supportraidcross", so the container test applies again and has to look the space up.
    ORVAVOLINFOLIST vol = {};
    snprintf(vol.szMountPoint, sizeof(vol.szMountPoint), "/volume9");
    vol.kind = 1;
    vol.mounted = 1;
    vol.writable = 1;
    mark = SyslogMark();
    // The failed look-up only rules this volume out: the answer is 0, as for any list without a
    // fitting volume, and not -1.
    EXPECT_EQ(ORVAServiceNewVolumeDecideByList(&vol, &mysql, szVol, sizeof(szVol)), 0);
    EXPECT_TRUE(SyslogHas(mark, "service_new_volume_decide_by_list:<digits> Failed to get space /volume9 info"));
}

// Works on nodes made by hand, so each reason for passing over a volume can be set without
// mounting anything for it.
TEST(ServiceNewVolumeDecide, WalksTheGivenList)
{
    // With spaces across units allowed, the container test does not rule out a node, and the
    // nodes' own fields decide.
    LayWorld(WithDefaults("supportraidcross=\"yes\"\n"));
    // Read-only, not mounted, a kind download may not use, then USB.
    ORVAVOLINFOLIST rgVol[4] = {};
    const struct {
        const char *szMountPoint;
        uint32_t kind;
        uint32_t mounted;
        uint32_t writable;
    } nodes[] = {{"/volume1", 1, 1, 0}, {"/volume2", 1, 0, 0}, {"/volumeX3", 2, 1, 1}, {"/volumeUSB1/usbshare", 4, 1, 1}};
    // The nodes live on the stack and are chained in table order, the last one ending the list, so
    // there is nothing to free.
    for (int i = 0; i < 4; i++) {
        snprintf(rgVol[i].szMountPoint, sizeof(rgVol[i].szMountPoint), "%s", nodes[i].szMountPoint);
        rgVol[i].kind = nodes[i].kind;
        rgVol[i].mounted = nodes[i].mounted;
        rgVol[i].writable = nodes[i].writable;
        // A volume that is not mounted has no file system type. The -1 is also a value that
        // ORVAFSTypeInMask answers with -1 for any mask but 0.
        rgVol[i].fsType = nodes[i].mounted ? ORVA_FS_EXT3 : -1;
        rgVol[i].pNext = i < 3 ? &rgVol[i + 1] : nullptr;
    }
    const ORVASERVICEINFO download = Info(4);
    char szVol[52];
    // The first three nodes each fail on one field (writable 0, mounted 0, kind 2), so the walk
    // must go on to the fourth.
    EXPECT_EQ(ORVAServiceNewVolumeDecideByList(rgVol, &download, szVol, sizeof(szVol)), 1);
    EXPECT_STREQ(szVol, "/volumeUSB1/usbshare");
    // An excluded file system is passed over like a read-only volume.
    ORVASERVICEINFO noExt = download;
    // The mask has one bit for each type. The USB node is marked ext3 as well, so excluding that
    // type leaves nothing to choose.
    noExt.excludedFS = 1u << ORVA_FS_EXT3;
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAServiceNewVolumeDecideByList(rgVol, &noExt, szVol, sizeof(szVol)), 0);
    EXPECT_EQ(OLIBCErrGet(), 0x8300u);
    // Too small a buffer for the chosen volume: never a cut path.
    EXPECT_EQ(ORVAServiceNewVolumeDecideByList(rgVol, &download, szVol, 10), -1);
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAServiceNewVolumeDecideByList(rgVol, nullptr, szVol, sizeof(szVol)), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_EQ(ORVAServiceNewVolumeDecideByList(rgVol, &download, szVol, 0), -1);
}

// With "/volume1" read-only and "/volume2" not mounted, the services part ways: download may use
// the USB volume, while photo has nowhere to go.
TEST(ServiceShareSet, OnlyAUsbVolumeWritable)
{
    Layout layout;
    layout.vol1 = Vol::kRo;
    layout.vol2 = Vol::kNone;
    layout.fUsb = true;
    LayWorld(layout);
    ASSERT_EQ(ORVAServiceShareSet("download"), 0);
    EXPECT_TRUE(IsDir("/volumeUSB1/usbshare/@download"));
    // The USB volume is really a tmpfs behind a vfat line in the mount list, so owner and mode can
    // be checked here as on an internal volume.
    EXPECT_EQ(OwnerOf("/volumeUSB1/usbshare/@download"), (Owner{1024, 100, 0755}));
    EXPECT_EQ(LinkOf("/var/services/download"), "/volumeUSB1/usbshare/@download");

    // Photos may lie on internal volumes only.
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAServiceShareSet("photo"), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x8300u);
    // A refused service must leave nothing behind: no share, no link and no folder on any of the
    // three paths, which are checked both as file and as folder.
    EXPECT_EQ(sharetest::GetShare("photo"), nullptr);
    EXPECT_EQ(LinkOf("/var/services/photo"), "<none>");
    for (const char *sz : {"/volume1/photo", "/volume2/photo", "/volumeUSB1/usbshare/photo"}) {
        EXPECT_FALSE(FileExists(sz) || IsDir(sz)) << sz;
    }
}

// The function takes the service's share name, and the case must match.
TEST(ServiceShareSet, NamesAndTheLinkedVolume)
{
    LayWorld();
    // "Photo" fails on its case alone, and "spool" is the name of a folder, not of the share: that
    // service answers to "printer" below.
    for (const char *sz : {"Photo", "spool", "nosuch", ""}) {
        EXPECT_EQ(ORVAServiceShareSet(sz), -1) << sz;
    }
    const size_t mark = SyslogMark();
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAServiceShareSet(nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_TRUE(
        SyslogHas(mark, "service_share_set:<digits> Invaild Argument (((void *)0) != szShareName)=[0]"));

    // Linked to "/volume2" (not the one a decision would take): kept.
    MkdirP("/volume2/@database/mysql");
    Link("/var/services/mysql", "/volume2/@database/mysql");
    EXPECT_EQ(ORVAServiceShareSet("mysql"), 0);
    EXPECT_EQ(LinkOf("/var/services/mysql"), "/volume2/@database/mysql");
    // An unwanted move or a new decision would have made this folder.
    EXPECT_FALSE(IsDir("/volume1/@database"));

    // "printer" is the spool service.
    EXPECT_EQ(ORVAServiceShareSet("printer"), 0);
    // The link takes the share name and its target the folder name, so the two differ for this
    // service.
    EXPECT_EQ(LinkOf("/var/services/printer"), "/volume1/@spool");
    EXPECT_EQ(OwnerOf("/volume1/@spool"), (Owner{1024, 100, 0755}));
}

// Goes in by both doors: ORVAServiceShareSet chooses the volume itself, while ORVAServiceSet is
// told which one to use. Both make the folder, the share and the link.
TEST(ServiceSet, NewServiceShares)
{
    LayWorld();
    // Reloads counts over the whole journal, so it is cleared once here and the numbers below add
    // up: 1 after the first share, 2 after the second.
    ServiceJournalClear();
    ASSERT_EQ(ORVAServiceShareSet("photo"), 0);
    EXPECT_EQ(Reloads(), 1);
    EXPECT_EQ(LinkOf("/var/services/photo"), "/volume1/photo");
    EXPECT_TRUE(IsDir("/volume1/photo"));
    ASSERT_EQ(ORVAServiceSet(ORVA_SERVICE_SURVEILLANCE, "/volume1"), 0);
    EXPECT_EQ(Reloads(), 2);
    EXPECT_EQ(LinkOf("/var/services/surveillance"), "/volume1/surveillance");

    // The two shares differ in their rights: admin may write to photo but only read surveillance.
    // The type and status values differ with them.
    struct Expected {
        const char *szName;
        const char *szWrite;
        const char *szRead;
        int32_t fType;
        uint32_t status;
    } expected[] = {{"photo", "admin", "", 2, 0x30}, {"surveillance", "", "admin", 1, 0x10}};
    for (const Expected &e : expected) {
        SCOPED_TRACE(e.szName);
        ORVASHARE *p = sharetest::GetShare(e.szName);
        // Has to be fatal, since the lines below read through the pointer. The share is freed at
        // the end of each round.
        ASSERT_NE(p, nullptr);
        EXPECT_STREQ(p->szName, e.szName);
        EXPECT_STREQ(p->szComment, "System default shared folder");
        EXPECT_EQ(std::string(p->szPath), std::string("/volume1/") + e.szName);
        EXPECT_STREQ(p->szInvalidUsers, "");
        EXPECT_STREQ(p->szWriteList, e.szWrite);
        EXPECT_STREQ(p->szReadList, e.szRead);
        EXPECT_EQ(p->fType, e.fType);
        EXPECT_EQ(p->browseable, 1);
        EXPECT_EQ(p->ftpDisable, 0);
        EXPECT_EQ(p->status, e.status);
        ORVAShareFree(p);
    }
}

// A share that matches but for its case is used as it is. The link must follow that share's own
// path, since one built from the service's name would point at "/volume1/photo", which does not
// exist.
TEST(ServiceSet, ExistingShareOfTheName)
{
    LayWorld(WithShares(Section("Photo", "/volume1/Photo")));
    MkdirP("/volume1/Photo");
    ServiceJournalClear();
    ASSERT_EQ(ORVAServiceSet(ORVA_SERVICE_PHOTO, "/volume1"), 0);
    EXPECT_EQ(LinkOf("/var/services/photo"), "/volume1/Photo");
    // No share was made, so the file services have nothing new to read.
    EXPECT_EQ(Reloads(), 0);
    OLIBSZLIST *pNames = OLIBCSzListAlloc(512);
    // Still one share: a second "photo" beside "Photo" would make this 2.
    EXPECT_EQ(ORVAShareEnum(&pNames, 0x307), 1);
    OLIBCSzListFree(pNames);
    EXPECT_FALSE(IsDir("/volume1/photo"));

    // Asked to make the share anyway: the name is taken (0x1300), which
    // counts as made; the file services still reload.
    const ORVASERVICEINFO photo = Info(ORVA_SERVICE_PHOTO);
    EXPECT_EQ(ORVAServiceVolumeSet(&photo, "/volume1/photo"), 0);
    EXPECT_EQ(Reloads(), 1);
    pNames = OLIBCSzListAlloc(512);
    EXPECT_EQ(ORVAShareEnum(&pNames, 0x307), 1);
    OLIBCSzListFree(pNames);
}

// A failed look-up must not be taken for "no such share". Otherwise a passing fault in the
// database would have a second share made over an existing one.
TEST(ServiceSet, ShareLookUpFailing)
{
    LayWorld();
    // No share database can be built: the look-up fails for another reason
    // than a missing share, so nothing is made.
    unlink(sharetest::kSmbConf);
    unlink(ORVA_SHAREDB_PATH);
    ORVASHARE *pShare = nullptr;
    ASSERT_NE(ORVAShareGet("photo", &pShare), 0);
    ORVAShareFree(pShare);
    // 0x1400 is the code for a missing share, the one case in which a new share may be made. This
    // confirms that the set-up really produces another failure.
    ASSERT_NE(OLIBCErrGet(), 0x1400u);
    char szVol[52];
    EXPECT_EQ(ORVAServiceVolumeGetByShare("photo", szVol, sizeof(szVol)), -1);
    EXPECT_EQ(ORVAServiceSet(ORVA_SERVICE_PHOTO, "/volume1"), -1);
    EXPECT_FALSE(IsDir("/volume1/photo"));
    EXPECT_EQ(LinkOf("/var/services/photo"), "<none>");
}

// Covers the refusals in the order of the arguments: the volume path, the service id, then what is
// built from them.
TEST(ServiceSet, BadArguments)
{
    LayWorld();
    struct Case {
        int id;
        const char *szVol;
        const char *szLine;
    } cases[] = {
        {7, nullptr, "service_set:<digits> Invaild Argument (((void *)0) != szVolPath)=[0]"},
        {7, "", "service_set:<digits> Invaild Argument (0 != *szVolPath)=[0]"},
        {0, "/volume1", "service_set:<digits> [D00] Failed to Get info of service id = 0: VolPath = /volume1"},
        {12, "/volume1", "service_set:<digits> [D00] Failed to Get info of service id = 12: VolPath = /volume1"},
    };
    for (const Case &c : cases) {
        const size_t mark = SyslogMark();
        EXPECT_EQ(ORVAServiceSet(c.id, c.szVol), -1);
        EXPECT_TRUE(SyslogHas(mark, c.szLine)) << c.szLine;
    }
    // A folder path longer than a link target holds is refused, never cut.
    const std::string longVol = "/volume1/" + std::string(40, 'v');
    // The folder exists, so the refusal is due to the length and not to a missing volume.
    MkdirP(longVol);
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAServiceSet(7, longVol.c_str()), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0100u);
    // The length is checked before anything is made, so no half-finished folder stays behind.
    EXPECT_FALSE(IsDir(longVol + "/@database"));
    EXPECT_EQ(LinkOf("/var/services/mysql"), "<none>");

    // Apart from the share type the record is good. An unknown type has to be refused before the
    // first folder is made, which the check for "/volume1/@database" confirms.
    ORVASERVICEINFO odd = Info(ORVA_SERVICE_MYSQL);
    odd.shareType = 3;
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAServiceVolumeSet(&odd, "/volume1/@database/mysql"), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_FALSE(IsDir("/volume1/@database"));
    const size_t mark = SyslogMark();
    EXPECT_EQ(ORVAServiceVolumeSet(&odd, ""), -1);
    EXPECT_TRUE(SyslogHas(mark, "service_volume_set:<digits> Invaild Argument (0 != *szSharePath)=[0]"));
}

// The link says where the data is, but it is not trusted blindly: its target has to be the
// service's own folder directly on a volume, or nothing is deleted.
TEST(ServiceDataRemove, OwnFolderOnly)
{
    LayWorld();
    WriteFile("/volume1/@download/job/part", "data");
    Link("/var/services/download", "/volume1/@download");
    EXPECT_EQ(Remove(ORVA_SERVICE_DOWNLOAD), 0);
    EXPECT_FALSE(IsDir("/volume1/@download"));

    // The link pointing at a whole volume, another service's folder, or a
    // folder of that name inside a share: nothing is removed.
    WriteFile("/volume1/keep", "k");
    WriteFile("/volume1/@database/mysql/db", "m");
    WriteFile("/volume1/photo/@download/p", "p");
    WriteFile("/volume1/@download/d", "d");
    struct Case {
        int id;
        const char *szLink;
        const char *szTarget;
    } cases[] = {
        {ORVA_SERVICE_DOWNLOAD, "/var/services/download", "/volume1"},
        {ORVA_SERVICE_DOWNLOAD, "/var/services/download", "/volume1/@database/mysql"},
        {ORVA_SERVICE_DOWNLOAD, "/var/services/download", "/volume1/photo/@download"},
        {ORVA_SERVICE_MYSQL, "/var/services/mysql", "/volume1/@download"},
        {ORVA_SERVICE_MYSQL, "/var/services/mysql", "/volume1/@database"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.szTarget);
        // Replaces the link of the row before, so each row starts with just its own target. The
        // last row points at the parent of the mysql folder, whose removal would take everything
        // below it.
        Link(c.szLink, c.szTarget);
        const size_t mark = SyslogMark();
        EXPECT_EQ(Remove(c.id), -1);
        EXPECT_TRUE(SyslogHas(mark, "service_data_remove:<digits> Link of service <any>, not its data folder: nothing removed"));
        for (const char *sz : {"/volume1/keep", "/volume1/@database/mysql/db", "/volume1/photo/@download/p",
                               "/volume1/@download/d"}) {
            EXPECT_TRUE(FileExists(sz)) << sz;
        }
    }
    // No link, or one to nothing: nothing to remove.
    unlink("/var/services/download");
    // A missing link counts as done and gives 0, unlike a link to the wrong place, which gives -1.
    EXPECT_EQ(Remove(ORVA_SERVICE_DOWNLOAD), 0);
    Link("/var/services/download", "/volume2/@download");
    EXPECT_EQ(Remove(ORVA_SERVICE_DOWNLOAD), 0);
    // The dangling link pointed at "/volume2". The folder of the same name on "/volume1" must not
    // be looked for and removed in its place.
    EXPECT_TRUE(FileExists("/volume1/@download/d"));
    EXPECT_EQ(ORVAServiceDataRemove(nullptr), -1);
}

// The root of a USB volume is two levels deep, so its folder looks like one inside a share, such
// as "/volume1/photo/@download", which the test above refuses. The check must go by the real
// volume root and not by the depth of the path.
TEST(ServiceDataRemove, OwnFolderOnAUsbVolume)
{
    Layout layout;
    layout.fUsb = true;
    LayWorld(layout);
    WriteFile("/volumeUSB1/usbshare/@download/job/part", "data");
    WriteFile("/volumeUSB1/usbshare/keep", "k");
    Link("/var/services/download", "/volumeUSB1/usbshare/@download");
    EXPECT_EQ(Remove(ORVA_SERVICE_DOWNLOAD), 0);
    EXPECT_FALSE(IsDir("/volumeUSB1/usbshare/@download"));
    EXPECT_TRUE(FileExists("/volumeUSB1/usbshare/keep"));
}

// A shared folder is found through its share, and no link is laid here. The share, its section in
// smb.conf and the folder with its content all go, followed by one reload.
TEST(ServiceDataRemove, ServiceShare)
{
    LayWorld(WithShares(Section("photo", "/volume1/photo")));
    WriteFile("/volume1/photo/album/p.jpg", "jpeg");
    ServiceJournalClear();
    EXPECT_EQ(Remove(ORVA_SERVICE_PHOTO), 0);
    EXPECT_EQ(sharetest::GetShare("photo"), nullptr);
    EXPECT_EQ(ReadFile(sharetest::kSmbConf).find("[photo]"), std::string::npos);
    EXPECT_FALSE(IsDir("/volume1/photo"));
    EXPECT_EQ(Reloads(), 1);

    // Gone now.
    const size_t mark = SyslogMark();
    OLIBCErrSet(0);
    // Unlike a service with its own folder, where a missing link gives 0, a missing share is an
    // error.
    EXPECT_EQ(Remove(ORVA_SERVICE_PHOTO), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x1400u);
    EXPECT_TRUE(SyslogHas(mark, "service_data_remove:<digits> [<any>]ORVAShareGetCaseLess , ShareName=photo"));
    // The journal was not cleared in between, so 1 means that the failed removal caused no reload.
    EXPECT_EQ(Reloads(), 1);
}
