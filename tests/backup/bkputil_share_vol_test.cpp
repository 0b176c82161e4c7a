// Shares by folder paths, re-indexing a share, and the volumes' free bytes.
#include <sys/mount.h>

#include "bkpwork_fixture.h"
#include "share/index_test_util.h"
#include "storage/volume_list_fixture.h"

using namespace bkpworktest;

// Covers three helpers: collecting share names from a colon-separated path list, queueing a share
// for indexing, and finding the volume with the most free space. The index tests use a configured
// set of shares and a fake indexer whose calls are recorded. The volume tests write a space map
// first and then mount a tmpfs of known size on each volume, so free space can be compared
// exactly.
TEST(BkpShareListByPaths, SecondPieceOnce)
{
    List shares = MakeList({"video"});
    // The call takes the address of the list pointer and may replace it, so the smart pointer
    // gives up ownership first and takes back whatever pointer results.
    OLIBSZLIST *psl = shares.release();
    // The name is the text between the first and the second slash. "/photo/a" gives photo,
    // "/video/b" is already listed, "nopath" and "/" give nothing, and "photo/2019" gives 2019
    // because it has no leading slash.
    EXPECT_EQ(ORVABkpGetShareListByPaths("/photo/a:/video/b::/photo/c:nopath:/:photo/2019", &psl), 0);
    shares.reset(psl);
    EXPECT_EQ(Items(psl), (std::vector<std::string>{"video", "photo", "2019"}));
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVABkpGetShareListByPaths(nullptr, &psl), -1);
    EXPECT_TRUE(SyslogHas(mark, "bkputil_get_share_list_by_paths:<digits> Bad paremeter"));
    EXPECT_EQ(ORVABkpGetShareListByPaths("/a/b", nullptr), -1);
}

namespace {

constexpr char kIndexer[] = "/usr/orva/bin/orvaindex";

// Adds an encrypted share that is not unlocked to the indexed ones. The folders under @eaDir exist
// for both shares, so a missing queue for the locked one is not due to a missing folder.
void IndexShares()
{
    sharetest::SetUpShares(std::string(indextest::kConf) +
                           ShareSection("locked", "/volume1/locked", "\tencryption=show\n\tfileindex=yes\n"));
    sharetest::WriteDefaults(indextest::kAllSwitches);
    MkdirP("/volume1/docs", 0777);
    MkdirP("/volume1/@eaDir/docs", 0777);
    MkdirP("/volume1/@eaDir/locked", 0777);
    InstallFakeProgram(kIndexer);
}

}  // namespace

TEST(BkpIndexShare, QueuesTheWholeShare)
{
    IndexShares();
    // The share name is accepted between @ signs, and the indexer receives the share's path
    // instead.
    EXPECT_EQ(ORVABkpIndexShare("@docs@"), 0);
    const std::vector<FakeCall> calls = FakeProgramCalls(kIndexer);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].argv, (std::vector<std::string>{kIndexer, "-A", "/volume1/docs"}));
    EXPECT_EQ(indextest::QueueOf(indextest::kDocsQueue), "R:\n");
}

TEST(BkpIndexShare, LockedOrUnknown)
{
    IndexShares();
    // A locked share is skipped with success, in both spellings: the indexer is not started and
    // nothing is queued. An unknown share is an error.
    EXPECT_EQ(ORVABkpIndexShare("@locked@"), 0);
    EXPECT_EQ(ORVABkpIndexShare("locked"), 0);
    EXPECT_TRUE(FakeProgramCalls(kIndexer).empty());
    EXPECT_EQ(indextest::QueueOf("/volume1/@eaDir/locked/ORVA@file_index_queue"), "<none>");
    EXPECT_EQ(ORVABkpIndexShare("nosuch"), -1);
    EXPECT_EQ(ORVABkpIndexShare("@nosuch@"), -1);
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVABkpIndexShare(nullptr), -1);
    EXPECT_TRUE(SyslogHas(mark, "bkputil_index_share:<digits> Bad parameters!"));
    EXPECT_TRUE(FakeProgramCalls(kIndexer).empty());
}

namespace {

// Volume spaces on md<n> mounted as tmpfs of the given size, in map order;
// a read-only one where fReadOnly.
struct Vol {
    int md;
    const char *szPath;
    const char *szSize;
    bool fReadOnly;
};
void LayVolumes(const std::vector<Vol> &vols)
{
    PortConfig();
    ORVASPACEINFO *pList = nullptr;
    for (const Vol &v : vols) {
        VolArray(v.md, 2, 2);
        VolSpace(&pList, v.md, v.szPath);
    }
    // The map file is written from the list built above, after which the list is freed; the mounts
    // need just the paths in vols.
    ASSERT_EQ(ORVASpaceTmpFolderCreate(), 0);
    ASSERT_EQ(ORVASpaceMapFileWrite(pList), 0);
    ORVASpaceInfoFree(pList);
    for (const Vol &v : vols) {
        MountTmpfs(v.szPath, v.fReadOnly ? MS_RDONLY : 0, std::string("size=") + v.szSize);
    }
}

// The returned string belongs to the caller and is freed here. A null result becomes "<null>" so
// that it can be compared as text.
std::string MaxFree()
{
    char *sz = ORVABkpGetMaxFreeVolume();
    std::string s = sz != nullptr ? sz : "<null>";
    free(sz);
    return s;
}

}  // namespace

TEST(BkpVolumes, MostFreeWritableVolume)
{
    // The largest volume is read-only and must be passed over in spite of its 64 MiB.
    LayVolumes({{1, "/volume2", "16m", false},
                {2, "/volume1", "16m", false},
                {3, "/volume3", "64m", true},
                {4, "/volume4", "8m", false}});
    // volume1 and volume2 tie; volume2 is listed later (by number).
    EXPECT_EQ(MaxFree(), "/volume2");
    // A path below a volume is answered for the volume as a whole, even though this folder was not
    // made.
    EXPECT_EQ(ORVABkpGetVolFreeSize("/volume4/share/dir"), 8u * 1048576);
    // Being read-only matters for the choice of a volume, not for its free size.
    EXPECT_EQ(ORVABkpGetVolFreeSize("/volume3"), 64u * 1048576);
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVABkpGetVolFreeSize("/tmp"), 0u);
    EXPECT_TRUE(SyslogHas(mark, "bkputil_get_vol_free_size:<digits> ORVAMountVolInfoGet() failed."));
    EXPECT_EQ(ORVABkpGetVolFreeSize(nullptr), 0u);
    // One MiB of data leaves /volume2 with less than the 16 MiB still free on /volume1, which ends
    // the tie.
    WriteFile("/volume2/fill", std::string(1048576, 'f'));
    EXPECT_EQ(MaxFree(), "/volume1");
}

TEST(BkpVolumes, NoWritableVolume)
{
    LayVolumes({{3, "/volume3", "64m", true}});
    EXPECT_EQ(MaxFree(), "<null>");
}
