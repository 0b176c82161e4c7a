#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <map>
#include <string>

#include "copy_test_util.h"
#include "orva/error.h"
#include "sandbox/after_call_harness.h"
#include "sandbox/disk_harness.h"
#include "sandbox/harness.h"
#include "sandbox/smb_harness.h"

using namespace orvatest;
using namespace copytest;

namespace {

// Every entry below root: relative path -> "d" for a folder, the content
// for a file, "l" for a link, "o" for anything else.
void Walk(const std::string &root, const std::string &rel, std::map<std::string, std::string> *pOut)
{
    DIR *pDir = opendir((root + rel).c_str());
    ASSERT_NE(pDir, nullptr) << root + rel;
    while (struct dirent *pEnt = readdir(pDir)) {
        std::string name = pEnt->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        std::string r = rel + "/" + name;
        struct stat st;
        ASSERT_EQ(lstat((root + r).c_str(), &st), 0);
        if (S_ISDIR(st.st_mode)) {
            (*pOut)[r] = "d";
            Walk(root, r, pOut);
        } else if (S_ISREG(st.st_mode)) {
            (*pOut)[r] = ReadFile(root + r);
        } else {
            (*pOut)[r] = S_ISLNK(st.st_mode) ? "l" : "o";
        }
    }
    closedir(pDir);
}

std::map<std::string, std::string> Tree(const std::string &root)
{
    std::map<std::string, std::string> m;
    Walk(root, "", &m);
    return m;
}

struct stat Lstat(const std::string &path)
{
    struct stat st;
    memset(&st, 0, sizeof(st));
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st;
}

// A small share tree of files and folders only.
void PlainTree(const std::string &root)
{
    WriteFile(root + "/a.txt", "alpha");
    WriteFile(root + "/s1/b.bin", Bytes(70000, 2));
    WriteFile(root + "/s1/c", "gamma");
    WriteFile(root + "/s2/deep/d", "delta");
}

class CopyDir : public ::testing::Test {
protected:
    void SetUp() override
    {
        TwoVolumes();
        Calls() = Seen();
    }
};

}  // namespace

TEST_F(CopyDir, CopiesFilesAndFoldersOnly)
{
    const std::string src = "/volume1/share/tree";
    PlainTree(src);
    WriteFile("/etc/secret", "outside");
    ASSERT_EQ(symlink("/etc", (src + "/etc-link").c_str()), 0);
    ASSERT_EQ(symlink("/etc/secret", (src + "/s1/file-link").c_str()), 0);
    ASSERT_EQ(symlink("/nowhere", (src + "/dangling").c_str()), 0);
    ASSERT_EQ(mkfifo((src + "/fifo").c_str(), 0666), 0);
    ASSERT_EQ(mknod((src + "/dev").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    struct sockaddr_un sa = {};
    sa.sun_family = AF_UNIX;
    strcpy(sa.sun_path, (src + "/sock").c_str());
    ASSERT_EQ(bind(sock, reinterpret_cast<struct sockaddr *>(&sa), sizeof(sa)), 0);
    WriteFile(src + "/@TMP/x", "hidden");
    WriteFile(src + "/s1/@eaDir/y", "hidden");
    WriteFile(src + "/._x", "side");
    WriteFile(src + "/h1", "same inode", 0644, 1024, 100);  // the account's own: root's would be refused
    ASSERT_EQ(link((src + "/h1").c_str(), (src + "/h2").c_str()), 0);
    WriteFile(src + "/\xff\xfe-\xe9", "latin1 name");
    SparseFile(src + "/sparse", 3 * 1048576 + 1);

    ASSERT_EQ(ORVACopyDirectory(src.c_str(), "/volume2/tree", nullptr), 0);
    close(sock);
    std::map<std::string, std::string> want = {
        {"/a.txt", "alpha"},
        {"/s1", "d"},
        {"/s1/b.bin", Bytes(70000, 2)},
        {"/s1/c", "gamma"},
        {"/s2", "d"},
        {"/s2/deep", "d"},
        {"/s2/deep/d", "delta"},
        {"/h1", "same inode"},
        {"/h2", "same inode"},
        {"/\xff\xfe-\xe9", "latin1 name"},
        {"/sparse", ReadFile(src + "/sparse")},
    };
    EXPECT_EQ(Tree("/volume2/tree"), want);
    EXPECT_NE(Lstat("/volume2/tree/h1").st_ino, Lstat("/volume2/tree/h2").st_ino);
}

TEST_F(CopyDir, FolderModesOwnersAndTimesAreSetLast)
{
    const std::string src = "/volume1/t";
    PlainTree(src);
    ASSERT_EQ(chmod((src + "/s1").c_str(), 02750), 0);
    struct timespec times[2] = {{1100000000, 0}, {1300000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (src + "/s1").c_str(), times, 0), 0);
    ASSERT_EQ(utimensat(AT_FDCWD, src.c_str(), times, 0), 0);
    ASSERT_EQ(ORVACopyDirectory(src.c_str(), "/volume2/t", nullptr), 0);
    struct stat st = Lstat("/volume2/t/s1");
    EXPECT_EQ(st.st_mode & 07777, 0750u);
    EXPECT_EQ(st.st_mtime, 1300000000) << "set after its entries were made";
    EXPECT_EQ(st.st_uid, 1024u);
    EXPECT_EQ(st.st_gid, 100u);
    EXPECT_EQ(Lstat("/volume2/t").st_mtime, 1300000000);
    EXPECT_EQ(Lstat("/volume2/t/s1/c").st_uid, 1024u);
}

TEST_F(CopyDir, OntoItselfNothingAndIntoItselfRefused)
{
    const std::string src = "/volume1/t";
    PlainTree(src);
    const auto before = Tree(src);
    ORVACOPYOPT opt = Opts();
    opt.fOverwrite = 1;
    EXPECT_EQ(ORVACopyDirectory(src.c_str(), src.c_str(), &opt), 0);
    EXPECT_EQ(ORVACopyDirectory(src.c_str(), "/volume1/t/s2/../", &opt), 0);
    for (const char *szInside : {"/volume1/t/s1/new", "/volume1/t/s2/deep/a/b", "/volume1/t/s1/../s2/x"}) {
        OLIBCErrSet(0);
        EXPECT_EQ(ORVACopyDirectory(src.c_str(), szInside, &opt), -1) << szInside;
        EXPECT_EQ(OLIBCErrGet(), 0x0D00u) << szInside;
    }
    ASSERT_EQ(symlink("/volume1/t/s2", "/volume2/via-link"), 0);
    EXPECT_EQ(ORVACopyDirectory(src.c_str(), "/volume2/via-link/x", &opt), -1);
    EXPECT_EQ(Tree(src), before);
}

TEST_F(CopyDir, FailedEntriesSkippedOrStopping)
{
    const std::string src = "/volume1/t";
    PlainTree(src);
    for (int fStop : {0, 1}) {
        Calls() = Seen();
        ORVACOPYOPT opt = RecordingOpts();
        opt.fStopOnError = fStop;
        const std::string dst = "/volume2/t" + std::to_string(fStop);
        FaultAdd(FK_OP_READ, "/volume1/t/s1/b.bin", 1, EIO, 0);
        EXPECT_EQ(ORVACopyDirectory(src.c_str(), dst.c_str(), &opt), fStop ? -1 : 0);
        FaultClearAll();
        EXPECT_FALSE(FileExists(dst + "/s1/b.bin"));
        ASSERT_FALSE(Calls().errors.empty());
        EXPECT_EQ(Calls().errors[0], std::make_pair(std::string("/volume1/t/s1/b.bin"), uint32_t{0x0600}));
        if (!fStop) {
            EXPECT_EQ(ReadFile(dst + "/s1/c"), "gamma");
            EXPECT_EQ(ReadFile(dst + "/s2/deep/d"), "delta");
        }
    }
}

TEST_F(CopyDir, OneShotCancelStopsTheWholeTree)
{
    // Entries of s1 first in a one-folder tree, so the answer order is known:
    // cancel checks are the folder's before each entry and each file's pass.
    const std::string src = "/volume1/t";
    WriteFile(src + "/s1/a", "a");
    WriteFile(src + "/s1/b", "b");
    WriteFile(src + "/s1/c", "c");
    for (int fMove : {0, 1}) {
        Calls() = Seen();
        // t: s1 (1); s1: first file (2), its pass (3), [a move: whether to
        // remove its source (4)]; the next entry.
        Calls().cancelAt = fMove ? 5 : 4;
        ORVACOPYOPT opt = RecordingOpts();
        opt.fMove = fMove;
        const std::string dst = "/volume2/t" + std::to_string(fMove);
        EXPECT_EQ(ORVACopyDirectory(src.c_str(), dst.c_str(), &opt), 0);
        EXPECT_EQ(Calls().cancelCalls, Calls().cancelAt) << "nothing asked or copied after the cancel";
        // Every file once, whole, in the source or the copy.
        auto s = Tree(src), d = Tree(dst);
        int cFiles = 0;
        for (const char *szName : {"/s1/a", "/s1/b", "/s1/c"}) {
            bool inSrc = s.count(szName) != 0, inDst = d.count(szName) != 0;
            EXPECT_TRUE(inSrc || inDst) << szName;
            if (inDst) {
                ++cFiles;
                EXPECT_EQ(d[szName], std::string(szName).substr(4));
            }
            if (fMove) {
                EXPECT_NE(inSrc, inDst) << szName;
            }
        }
        EXPECT_EQ(cFiles, 1);
        // Put the moved file back for the next round.
        for (auto &[name, content] : d) {
            if (content != "d" && !FileExists(src + name)) {
                WriteFile(src + name, content);
            }
        }
    }
}

TEST_F(CopyDir, Moves)
{
    // One volume: one rename, one progress call.
    PlainTree("/volume1/t");
    const auto tree = Tree("/volume1/t");
    ORVACOPYOPT opt = RecordingOpts();
    opt.fMove = 1;
    ASSERT_EQ(ORVACopyDirectory("/volume1/t", "/volume1/u", &opt), 0);
    EXPECT_FALSE(FileExists("/volume1/t"));
    EXPECT_EQ(Tree("/volume1/u"), tree);
    ASSERT_EQ(Calls().progress.size(), 1u);
    EXPECT_GT(Calls().progress[0].first, 70000u);
    EXPECT_EQ(Calls().progress[0].second, 0u);

    // Across volumes: everything moved, the emptied folders removed.
    ASSERT_EQ(ORVACopyDirectory("/volume1/u", "/volume2/u", &opt), 0);
    EXPECT_EQ(Tree("/volume2/u"), tree);
    EXPECT_FALSE(FileExists("/volume1/u"));

    // Into an existing folder: only what it lacks; the rest stays.
    PlainTree("/volume1/v");
    WriteFile("/volume2/v/s1/c", "theirs");
    ASSERT_EQ(ORVACopyDirectory("/volume1/v", "/volume2/v", &opt), 0);
    EXPECT_EQ(ReadFile("/volume2/v/s1/c"), "theirs");
    EXPECT_EQ(ReadFile("/volume1/v/s1/c"), "gamma");
    EXPECT_EQ(ReadFile("/volume2/v/s1/b.bin"), Bytes(70000, 2));
    EXPECT_FALSE(FileExists("/volume1/v/s1/b.bin"));
    EXPECT_EQ(ReadFile("/volume2/v/a.txt"), "alpha");
    EXPECT_FALSE(FileExists("/volume1/v/a.txt"));
}

// The size a rename reports is the moved tree's, also when the folder above
// it is swapped for a link to another tree right before the rename: the top
// moved whole, and a folder moved into an existing destination.
TEST_F(CopyDir, RenamedTreeIsMeasuredWhereItIsHeld)
{
    struct Row {
        const char *szDst;      // below "/volume1/sh"
        const char *szRenamed;  // the rename's old name, below it
        const char *szMeasured; // where the tree renamed is, below it
        const char *szHeld;     // a file of that tree
    } const rows[] = {{"u", "t", "u", "a.txt"}, {"w", "t/s1", "w/s1", "b.bin"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.szDst);
        const std::string sh = "/volume1/sh", evil = "/volume1/evil";
        PlainTree(sh + "/t");
        WriteFile(sh + "/w/theirs", "theirs");
        WriteFile("/volume1/big/" + std::string(row.szMeasured) + "/huge", Bytes(1 << 20, 3));
        ASSERT_EQ(symlink("/volume1/big", evil.c_str()), 0);
        SwapBeforeCall("rename", sh + "/" + row.szRenamed, 1, sh, evil);
        Calls() = Seen();
        ORVACOPYOPT opt = RecordingOpts();
        opt.fMove = 1;
        ASSERT_EQ(ORVACopyDirectory((sh + "/t").c_str(), (sh + "/" + row.szDst).c_str(), &opt), 0);
        EXPECT_TRUE(AfterCallActed());
        // The renamed tree's report, and nothing of the other tree's size.
        bool fReported = false;
        for (const auto &[cbDone, cbAll] : Calls().progress) {
            fReported = fReported || (cbDone > 70000u && cbAll == 0);
            EXPECT_LT(cbDone, 1u << 20);
        }
        EXPECT_TRUE(fReported);
        // The tree went on in the folder held, now named as the link was.
        EXPECT_TRUE(FileExists(evil + "/" + row.szMeasured + "/" + row.szHeld));
        ASSERT_EQ(RunProgram({"/bin/rm", "-rf", sh, evil, "/volume1/big"}), 0);
    }
}

TEST_F(CopyDir, FatNamesNoOwnersAndAPlantedLinkInTheWay)
{
    FsTypeMagic("/volume2", 0x4D44);
    WriteFile("/volume1/t/a:b/c?d", "x", 0644, 1000, 1000);
    ASSERT_EQ(ORVACopyDirectory("/volume1/t", "/volume2/t", nullptr), 0);
    EXPECT_EQ(ReadFile("/volume2/t/a-b/c-d"), "x");
    EXPECT_EQ(Lstat("/volume2/t/a-b").st_uid, 0u);
    EXPECT_EQ(Lstat("/volume2/t/a-b/c-d").st_uid, 0u);

    MkdirP("/etc/target");
    ASSERT_EQ(symlink("/etc/target", "/volume1/planted"), 0);
    OLIBCErrSet(0);
    EXPECT_EQ(ORVACopyDirectory("/volume1/t", "/volume1/planted", nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0xA000u);
    EXPECT_TRUE(Tree("/etc/target").empty());
}

TEST(CopyBelowShareTop, Paths)
{
    struct Case {
        const char *szPath;
        int want;
    } const cases[] = {
        {"/volume1/music/live", 1}, {"/volume1/music", 0},       {"/volume1//music/", 0},
        {"/volumeUSB1/usbshare/a", 1}, {"/home/a/b/c", 0},      {"volume1/a/b", 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ORVACopyIIsBelowShareTop(c.szPath), c.want) << c.szPath;
    }
    EXPECT_EQ(ORVACopyIIsBelowShareTop(nullptr), 0);
}

TEST_F(CopyDir, MakeAndRemoveFailures)
{
    PlainTree("/volume1/t");
    ORVACOPYOPT opt = RecordingOpts();
    // A folder that cannot be made: told and skipped.
    int id = FaultAdd(FK_OP_MKDIR, "/volume2/t/s1", 1, ENOSPC);
    ASSERT_EQ(ORVACopyDirectory("/volume1/t", "/volume2/t", &opt), 0);
    EXPECT_EQ(FaultHits(id), 1u);
    FaultClearAll();
    ASSERT_EQ(Calls().errors.size(), 1u);
    EXPECT_EQ(Calls().errors[0], std::make_pair(std::string("/volume2/t/s1"), uint32_t{0x2900}));
    EXPECT_FALSE(FileExists("/volume2/t/s1"));
    EXPECT_EQ(ReadFile("/volume2/t/s2/deep/d"), "delta");

    // A move whose emptied folder cannot be removed: logged, the data moved.
    opt.fMove = 1;
    size_t m = SyslogMark();
    id = FaultAdd(FK_OP_RMDIR, "/volume1/t/s2/deep", 1, EIO);
    ASSERT_EQ(ORVACopyDirectory("/volume1/t", "/volume2/u", &opt), 0);
    EXPECT_EQ(FaultHits(id), 1u);
    FaultClearAll();
    EXPECT_TRUE(SyslogHas(m, "copy_i_dir_copy:<digits> failed to remove(/volume1/t/s2/deep), reason=[(5)Input/output error]"));
    EXPECT_EQ(ReadFile("/volume2/u/s2/deep/d"), "delta");
    EXPECT_FALSE(FileExists("/volume1/t/s2/deep/d"));
    EXPECT_TRUE(FileExists("/volume1/t/s2/deep"));

    // A moved file whose source cannot be removed stays; a partial copy
    // that cannot be removed is logged.
    WriteFile("/volume1/f", "file");
    m = SyslogMark();
    FaultAdd(FK_OP_UNLINK, "/volume1/.orva-removing.*/f", 1, EIO);  // where the source is removed
    ASSERT_EQ(ORVACopyFile("/volume1/f", "/volume2/f", &opt), 0);
    FaultClearAll();
    EXPECT_EQ(ReadFile("/volume1/f"), "file");
    EXPECT_EQ(ReadFile("/volume2/f"), "file");
    EXPECT_TRUE(SyslogHas(m, "copy_i_file_copy:<digits> failed to remove(/volume1/f), reason=[(5)Input/output error]"));
    FaultAdd(FK_OP_WRITE, "/volume2/g", 1, EIO, 0);
    FaultAdd(FK_OP_UNLINK, "/volume2/g", 1, EPERM);
    EXPECT_EQ(ORVACopyFile("/volume1/f", "/volume2/g", nullptr), -1);
    FaultClearAll();
    EXPECT_TRUE(SyslogHas(m, "copy_i_file_copy:<digits> remove dst: [/volume2/g] error(1)Operation not permitted"));
}

TEST_F(CopyDir, CancelInsideAFolderIsRememberedByItsParents)
{
    // Two folders of one file each, in either order: the cancel comes in
    // the first file's pass, and the other folder is never begun although
    // the callback answers 0 from then on.
    WriteFile("/volume1/t/s1/a", Bytes(10));
    WriteFile("/volume1/t/s2/b", Bytes(10));
    Calls().cancelAt = 3;  // t: first folder (1); it: its file (2); the file's pass (3)
    ORVACOPYOPT opt = RecordingOpts();
    EXPECT_EQ(ORVACopyDirectory("/volume1/t", "/volume2/t", &opt), 0);
    EXPECT_EQ(Calls().cancelCalls, 3u);
    EXPECT_FALSE(FileExists("/volume2/t/s1/a"));
    EXPECT_FALSE(FileExists("/volume2/t/s2/b"));
    EXPECT_NE(FileExists("/volume2/t/s1"), FileExists("/volume2/t/s2")) << "only the first folder was begun";
}

// A move's emptied top is removed in the folder it was walked in: a folder
// above it given meanwhile to a link (by the share's owner) never takes the
// removal to a folder of root's of the same name.
TEST_F(CopyDir, AMovesEmptiedTopGoesOnlyFromItsOwnFolder)
{
    WriteFile("/volume1/share/sub/t/f", "data");
    MkdirP("/etc/orvaroot/t");
    ASSERT_EQ(symlink("/etc/orvaroot", "/volume1/share/sublink"), 0);
    // Right after the file's removal (taken out of the tree first).
    SwapAfterCall("unlink", "/volume1/.orva-removing.*/f", 1, "/volume1/share/sub", "/volume1/share/sublink");
    ORVACOPYOPT opt = Opts();
    opt.fMove = 1;
    ASSERT_EQ(ORVACopyDirectory("/volume1/share/sub/t", "/volume2/t", &opt), 0);
    ASSERT_TRUE(AfterCallActed());
    EXPECT_EQ(ReadFile("/volume2/t/f"), "data");
    EXPECT_TRUE(S_ISDIR(Lstat("/etc/orvaroot/t").st_mode));
    EXPECT_FALSE(FileExists("/volume1/share/sublink/t")) << "the top walked is the one removed";
}
