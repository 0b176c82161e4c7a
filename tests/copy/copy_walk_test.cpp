// The copy's walk by descriptor: another user's swaps below the top are
// never followed, any depth walks, and a move lets a source entry go only
// once it is whole at the destination.
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>

#include "copy_test_util.h"
#include "orva/error.h"
#include "sandbox/after_call_harness.h"
#include "sandbox/disk_harness.h"
#include "sandbox/harness.h"
#include "sandbox/planted_harness.h"
#include "sandbox/smb_harness.h"
#include "sandbox/staged_swap_harness.h"

using namespace orvatest;
using namespace copytest;

namespace {

const char kRootDir[] = "/etc/rootonly";

// Root's folder a planted link leads to, holding root files of the names
// the walk meets next.
void RootFolder()
{
    MkdirP(kRootDir, 0700);
    for (const char *szName : {"a", "b", "c"}) {
        WriteFile(std::string(kRootDir) + "/" + szName, std::string("root-") + szName, 0600, 0, 0);
    }
}

// His share: "sub" (his, 0777) holding a, b, c.
void HisTree(const std::string &top)
{
    for (const char *szName : {"a", "b", "c"}) {
        WriteFile(top + "/sub/" + szName, std::string("his-") + szName, 0666, 1000, 1000);
    }
    ASSERT_EQ(chmod(top.c_str(), 0777), 0);
    ASSERT_EQ(chmod((top + "/sub").c_str(), 0777), 0);
    ASSERT_EQ(chown((top + "/sub").c_str(), 1000, 1000), 0);
}

// As uid 1000: `folder` renamed aside and a link to root's folder (or a
// FIFO he keeps open) put at its name.
int HisFolderSwap(const std::string &folder, SwapPlant plant)
{
    if (BecomeHim() != 0) {
        return errno;
    }
    if (rename(folder.c_str(), (folder + ".his").c_str()) != 0) {
        return errno;
    }
    if (plant == SwapPlant::kLink) {
        return symlink(kRootDir, folder.c_str()) == 0 ? 0 : errno;
    }
    return HisSwap("", "", "", folder, SwapPlant::kFifo);
}

// Every file below dir holding root's content ("root-"), one a line; links
// are not followed and FIFOs not read. Walked in this process: a row's
// checks start no program.
std::string RootContentIn(const std::string &dir)
{
    static std::string *pFound;
    std::string found;
    pFound = &found;
    nftw(
        dir.c_str(),
        [](const char *szPath, const struct stat *pSt, int type, struct FTW *) {
            if (type == FTW_F && S_ISREG(pSt->st_mode) && ReadFile(szPath).find("root-") != std::string::npos) {
                *pFound += std::string(szPath) + "\n";
            }
            return 0;
        },
        64, FTW_PHYS);
    return found;
}

// Removes everything below dir (dir itself too when fTop), in this process.
void RemoveBelow(const std::string &dir, bool fTop)
{
    static std::string *pTop;
    std::string top = fTop ? "" : dir;
    pTop = &top;
    nftw(
        dir.c_str(),
        [](const char *szPath, const struct stat *, int, struct FTW *) {
            if (*pTop != szPath) {
                EXPECT_EQ(remove(szPath), 0) << szPath << ": " << strerror(errno);
            }
            return 0;
        },
        64, FTW_DEPTH | FTW_PHYS);
}

enum class Call { kCopy, kCopyOverwrite, kMoveOneVolume, kMoveTwoVolumes, kToTmp, kToExternal };

struct CallRow {
    Call call;
    const char *szWhat;
    const char *szSrc;
    const char *szDst;   // the call's destination
    const char *szWalk;  // where the walk writes the destination's "sub"
};

const CallRow kCalls[] = {
    {Call::kCopy, "copy", "/volume1/s", "/volume2/s", "/volume2/s"},
    {Call::kCopyOverwrite, "copy with overwrite", "/volume1/s", "/volume2/s", "/volume2/s"},
    {Call::kMoveOneVolume, "move on one volume", "/volume1/s", "/volume1/t", "/volume1/t"},
    {Call::kMoveTwoVolumes, "move across volumes", "/volume1/s", "/volume2/s", "/volume2/s"},
    {Call::kToTmp, "staging in @tmp", "/volume1/s", "/volume2/usb/s", "/volume2/usb/@tmp/s"},
    {Call::kToExternal, "copy to an external volume", "/volume1/s", "/volume2/usb/s", "/volume2/usb/@tmp/s"},
};

int RunCall(const CallRow &row)
{
    ORVACOPYOPT opt = RecordingOpts();
    switch (row.call) {
    case Call::kCopy:
        return ORVACopyDirectory(row.szSrc, row.szDst, &opt);
    case Call::kCopyOverwrite:
        opt.fOverwrite = 1;
        return ORVACopyDirectory(row.szSrc, row.szDst, &opt);
    case Call::kMoveOneVolume:
    case Call::kMoveTwoVolumes:
        opt.fMove = 1;
        return ORVACopyDirectory(row.szSrc, row.szDst, &opt);
    case Call::kToTmp:
        return ORVACopyIDirToTmp(row.szSrc, row.szDst, &opt);
    case Call::kToExternal:
        return ORVACopyDirToExternal(row.szSrc, row.szDst, 0, &opt);
    }
    return -99;
}

class CopyWalk : public ::testing::Test {
protected:
    void SetUp() override
    {
        TwoVolumes();
        Calls() = Seen();
    }
    static void Fresh()
    {
        RemoveBelow("/volume1", false);
        RemoveBelow("/volume2", false);
        RemoveBelow(kRootDir, true);
        MkdirP("/volume2/usb", 0777);
    }
};

}  // namespace

// Right after root's first file in "sub" (its copy closed, or its rename on
// one volume), he swaps that folder, on the source or the destination side,
// for a link to root's folder or a FIFO: root goes on in the folders it
// holds, writes nothing of his into root's folder and copies nothing of
// root's into the copy.
TEST_F(CopyWalk, SwapsBelowTheTopAreNeverFollowed)
{
    for (const CallRow &row : kCalls) {
        for (bool fDstSide : {true, false}) {
            for (SwapPlant plant : {SwapPlant::kLink, SwapPlant::kFifo}) {
                SCOPED_TRACE(std::string(row.szWhat) + (fDstSide ? ", destination side, " : ", source side, ") +
                             SwapPlantName(plant));
                Fresh();
                HisTree(row.szSrc);
                if (row.call == Call::kMoveOneVolume) {
                    // An existing "sub" there: the move goes entry by entry.
                    WriteFile(std::string(row.szDst) + "/sub/z", "theirs", 0666, 1000, 1000);
                    ASSERT_EQ(chmod(row.szDst, 0777), 0);
                    ASSERT_EQ(chmod((std::string(row.szDst) + "/sub").c_str(), 0777), 0);
                }
                RootFolder();
                const std::string rootBefore = TreePicture(kRootDir);
                const std::string swapped = std::string(fDstSide ? row.szWalk : row.szSrc) + "/sub";
                Gated his([&] { return HisFolderSwap(swapped, plant); });
                if (row.call == Call::kMoveOneVolume) {
                    ReleaseAfterCall("rename", std::string(row.szSrc) + "/sub/?", 2, his);
                } else {
                    ReleaseAfterCall("close", std::string(fDstSide ? row.szWalk : row.szSrc) + "/sub/?", 1, his);
                }
                int result = -99;
                ASSERT_TRUE(ReturnsWithin(10, [&] { return RunCall(row); }, &result));
                EXPECT_TRUE(AfterCallActed());
                EXPECT_EQ(his.Result(), 0) << "his swap";
                EXPECT_EQ(TreePicture(kRootDir), rootBefore);
                EXPECT_EQ(RootContentIn("/volume2"), "");
                EXPECT_EQ(RootContentIn("/volume1"), "");
            }
        }
    }
}

// A tree deeper than the open-file limit copies and moves whole.
TEST_F(CopyWalk, DeeperThanTheOpenFileLimit)
{
    std::string rel;
    for (int i = 0; i < 200; i++) {
        rel += "/d";
    }
    WriteFile("/volume1/deep" + rel + "/bottom", "end");
    WriteFile("/volume1/deep/d/d/top", "top");
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    struct rlimit low = old;
    low.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    const int copied = ORVACopyDirectory("/volume1/deep", "/volume2/deep", nullptr);
    ORVACOPYOPT opt = Opts();
    opt.fMove = 1;
    const int moved = ORVACopyDirectory("/volume1/deep", "/volume2/moved", &opt);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &old), 0);
    EXPECT_EQ(copied, 0);
    EXPECT_EQ(moved, 0);
    EXPECT_EQ(ReadFile("/volume2/deep" + rel + "/bottom"), "end");
    EXPECT_EQ(ReadFile("/volume2/deep/d/d/top"), "top");
    EXPECT_EQ(ReadFile("/volume2/moved" + rel + "/bottom"), "end");
    EXPECT_EQ(ReadFile("/volume2/moved/d/d/top"), "top");
    EXPECT_FALSE(FileExists("/volume1/deep"));
}

namespace {

enum class Fault { kNone, kFatClash, kAppend, kAttrTooBig, kExistingWithOwnAttr };

// The source's files: relative path -> content.
std::map<std::string, std::string> Files(const std::string &top)
{
    std::map<std::string, std::string> m;
    std::string out;
    RunProgram({"/usr/bin/find", top, "-type", "f"}, &out);
    size_t at = 0;
    while (at < out.size()) {
        const size_t end = out.find('\n', at);
        const std::string path = out.substr(at, end - at);
        m[path.substr(top.size())] = ReadFile(path);
        at = end == std::string::npos ? out.size() : end + 1;
    }
    return m;
}

std::string FatForm(std::string rel)
{
    for (char &c : rel) {
        if (strchr(":*?", c) != nullptr) {
            c = '-';
        }
    }
    return rel;
}

}  // namespace

// A move lets a source entry go only once it is whole at the destination:
// after the call every file of the source (its attribute files too) is at
// the destination intact or still in the source intact. Controls: the same
// trees without the fault move whole.
TEST_F(CopyWalk, MovesRemoveOnlyWhatIsWhole)
{
    struct Row {
        Fault fault;
        const char *szWhat;
    } const rows[] = {
        {Fault::kNone, "control"},
        {Fault::kFatClash, "two names giving one FAT name"},
        {Fault::kAppend, "bytes appended during the copy"},
        {Fault::kAttrTooBig, "attribute data that does not fit"},
        {Fault::kExistingWithOwnAttr, "an existing destination folder with attribute data of its own"},
    };
    for (bool fExternal : {false, true}) {
        for (const Row &row : rows) {
            SCOPED_TRACE(std::string(fExternal ? "copy to an external volume, " : "move, ") + row.szWhat);
            Unmount("/volume2");
            MountTmpfs("/volume2", 0, row.fault == Fault::kAttrTooBig ? "size=300k" : "");
            // A new mount may get the device number of the last one: its type is said anew.
            FsTypeMagic("/volume2", row.fault == Fault::kFatClash ? 0x4D44 : 0x01021994);
            ASSERT_EQ(RunProgram({"/bin/sh", "-c", "rm -rf /volume1/*"}), 0);
            MkdirP("/volume2/usb", 0777);
            const std::string src = "/volume1/s", dst = fExternal ? "/volume2/usb/s" : "/volume2/s";
            WriteFile(src + "/sub/f", "file f");
            WriteFile(src + "/sub/g", std::string(2000, 'g'));
            std::string expectDst = "whole";
            if (row.fault == Fault::kFatClash) {
                WriteFile(src + "/sub/r 10:30.txt", "first");
                WriteFile(src + "/sub/r 10*30.txt", "second");
                WriteFile(src + "/q:1/x", "in q colon");
                WriteFile(src + "/q?1/x", "in q question");
            } else if (row.fault == Fault::kAppend) {
                const std::string at = (fExternal ? "/volume2/usb/@tmp/s" : dst) + "/sub/g";
                RewriteAfterCall("futimens", at, 1, src + "/sub/g", std::string(2010, 'g'));
            } else if (row.fault == Fault::kAttrTooBig) {
                WriteFile(src + "/sub/@eaDir/f/ORVA_THUMB_XL.jpg", Bytes(512 * 1024, 6));
            } else if (row.fault == Fault::kExistingWithOwnAttr) {
                if (fExternal) {
                    continue;  // the external copy replaces the destination whole
                }
                WriteFile(src + "/@eaDir/sub/ORVA_THUMB_S.jpg", "source's own");
                WriteFile(dst + "/sub/z", "theirs");
                WriteFile(dst + "/@eaDir/sub/ORVA_THUMB_M.jpg", "destination's own");
            }
            const auto before = Files(src);
            const auto dstBefore = Files(dst);
            ORVACOPYOPT opt = RecordingOpts();
            opt.fMove = 1;
            opt.fOverwrite = row.fault == Fault::kFatClash ? 1 : 0;  // the later name would overwrite the first
            const int result = fExternal ? ORVACopyDirToExternal(src.c_str(), dst.c_str(), 0, &opt)
                                         : ORVACopyDirectory(src.c_str(), dst.c_str(), &opt);
            if (row.fault == Fault::kAppend) {
                EXPECT_TRUE(AfterCallActed());
            }
            const auto after = Files(src);
            const auto atDst = FileExists(dst) ? Files(dst) : std::map<std::string, std::string>();
            for (const auto &[rel, content] : before) {
                std::string now = row.fault == Fault::kAppend && rel == "/sub/g" ? std::string(2010, 'g') : content;
                const auto inSrc = after.find(rel);
                const auto inDst = atDst.find(FatForm(rel));
                const bool fKept = inSrc != after.end() && inSrc->second == now;
                const bool fThere = inDst != atDst.end() && inDst->second == now;
                EXPECT_TRUE(fKept || fThere) << rel << " lost (result " << result << ")"
                                             << (inSrc != after.end() ? " src " + std::to_string(inSrc->second.size()) : "")
                                             << (inDst != atDst.end() ? " dst " + std::to_string(inDst->second.size()) : "");
            }
            for (const auto &[rel, content] : dstBefore) {
                EXPECT_EQ(atDst.count(rel) ? atDst.at(rel) : "(gone)", content) << "the destination's own " << rel;
            }
            if (row.fault == Fault::kNone) {
                EXPECT_EQ(result, 0);
                EXPECT_FALSE(FileExists(src));
                EXPECT_EQ(atDst, before);
            }
        }
    }
}

namespace {

// What a tree holds: its folders below the top, its files' bytes, and each
// file's content by name.
struct Held {
    int folders = 0;
    uint64_t bytes = 0;
    std::multimap<std::string, std::string> files;
};

Held HeldIn(const std::string &dir)
{
    static Held *pHeld;
    static const std::string *pTop;
    Held held;
    pHeld = &held;
    pTop = &dir;
    nftw(
        dir.c_str(),
        [](const char *szPath, const struct stat *pSt, int type, struct FTW *pFtw) {
            if (type == FTW_D && *pTop != szPath) {
                pHeld->folders++;
            } else if (type == FTW_F && S_ISREG(pSt->st_mode)) {
                pHeld->bytes += static_cast<uint64_t>(pSt->st_size);
                pHeld->files.emplace(szPath + pFtw->base, ReadFile(szPath));
            }
            return 0;
        },
        64, FTW_PHYS);
    return held;
}

}  // namespace

// The owner moves his folders ahead of the copy's walk (at each open of a
// folder, the folder it came from is moved into it): each folder is copied
// at most once, so no more folders and bytes are written than the source
// held; the call ends at once, failing on the folder met again ("moved
// meanwhile"); a move loses nothing (each file whole in the source or at
// the destination).
TEST_F(CopyWalk, FoldersMovedAheadAreCopiedOnce)
{
    const char *const kChain[] = {"a", "b", "c", "d", "e", "f"};
    for (bool fMove : {false, true}) {
        SCOPED_TRACE(fMove ? "move across volumes" : "copy");
        Fresh();
        std::string dir = "/volume1/s";
        unsigned seed = 1;
        for (const char *szName : kChain) {
            dir += std::string("/") + szName;
            WriteFile(dir + "/" + szName + ".dat", Bytes((2u << 20) / 6, seed++));
        }
        const Held source = HeldIn("/volume1/s");
        ASSERT_EQ(source.folders, 6);
        AheadAfterCall("opendir", "/volume1/s/*", 1, "/volume1/s", 200);
        int result = -99;
        ASSERT_TRUE(ReturnsWithin(10,
                                  [fMove] {
                                      ORVACOPYOPT opt = Opts();
                                      opt.fMove = fMove ? 1 : 0;
                                      return ORVACopyDirectory("/volume1/s", "/volume2/s", &opt) == 0
                                                 ? 0
                                                 : static_cast<int>(OLIBCErrGet());
                                  },
                                  &result));
        EXPECT_EQ(result, ORVA_ERR_COPY_VANISHED);
        const Held copied = HeldIn("/volume2/s");
        EXPECT_LE(copied.folders, source.folders);
        EXPECT_LE(copied.bytes, source.bytes);
        const Held left = HeldIn("/volume1/s");
        std::multimap<std::string, std::string> all = copied.files;
        if (fMove) {
            all.insert(left.files.begin(), left.files.end());
            EXPECT_EQ(all, source.files);
        } else {
            EXPECT_EQ(left.files, source.files);
        }
        for (const auto &[name, content] : copied.files) {
            const auto it = source.files.find(name);
            EXPECT_TRUE(it != source.files.end() && it->second == content) << name;
        }
    }
}
