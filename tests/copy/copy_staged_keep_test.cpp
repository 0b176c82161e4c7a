// A move through "@tmp" (ORVACopyDirToExternal, or ORVACopyIDirToTmp then
// ORVACopyIDirFromTmp) never loses a version of a file the account saved:
// each one stands whole at the destination or in the source, whatever the
// call answers; an answer of 0 means everything is at the destination and
// the source is gone. Saves, EIO and the destination's own files are made
// certain through the stand-in kernel, not by timing.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "copy_test_util.h"
#include "orva/error.h"
#include "sandbox/after_call_harness.h"
#include "sandbox/disk_harness.h"
#include "sandbox/harness.h"
#include "sandbox/smb_harness.h"

using namespace orvatest;
using namespace copytest;

namespace {

const std::string kSrc = "/volume1/photo";
const std::string kDst = "/volumeUSB1/usbshare/photo";
const std::string kStaged = "/volumeUSB1/usbshare/@tmp/photo";
const std::string kLong(255, 'n');  // a name of the longest length

enum Calls { kOne = 1, kTwo = 2, kBoth = 3 };

// What a row lays, does between (or during) the calls, and expects.
struct Row {
    const char *szWhat;
    int calls;
    bool fFat;
    std::function<void()> lay;      // beside the common tree
    std::function<void()> between;  // two calls: after the staging; one call: arms an act
    int answer;
    std::vector<std::string> kept;  // source entries that must stay (beside saved versions)
};

// Every version saved of each file, by its path below the share.
using Versions = std::map<std::string, std::vector<std::string>>;

Versions &Saved()
{
    static Versions v;
    return v;
}

void Save(const std::string &rel, const std::string &content)
{
    WriteFile(kSrc + "/" + rel, content, 0644, 1000, 1000);
    Saved()[rel].push_back(content);
}

// The same size again, the modification time put back (to the nanosecond
// with fExact, else another nanosecond of the same second): only the change
// time tells.
void SaveSameSize(const std::string &rel, const std::string &content, bool fExact)
{
    struct stat st;
    ASSERT_EQ(lstat((kSrc + "/" + rel).c_str(), &st), 0);
    Save(rel, content);
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (!fExact) {
        times[1].tv_nsec = st.st_mtim.tv_nsec == 999999999 ? st.st_mtim.tv_nsec - 1 : st.st_mtim.tv_nsec + 1;
    }
    ASSERT_EQ(utimensat(AT_FDCWD, (kSrc + "/" + rel).c_str(), times, 0), 0);
    struct stat now;
    ASSERT_EQ(lstat((kSrc + "/" + rel).c_str(), &now), 0);
    ASSERT_EQ(now.st_size, st.st_size);
    ASSERT_EQ(now.st_mtim.tv_sec, st.st_mtim.tv_sec);
}

void LayTree()
{
    Saved().clear();
    Save("a.jpg", Bytes(100000, 3));
    Save("2024/b.jpg", Bytes(5000, 4));
    Save("2024/c.txt", "before");
    Save(kLong, "the longest name");
    WriteFile(kSrc + "/@eaDir/a.jpg/ORVA@thumb", "thumb of a", 0644, 1000, 1000);
}

int MoveStaged(int calls)
{
    if (calls == kOne) {
        return ORVACopyDirToExternal(kSrc.c_str(), kDst.c_str(), 0, nullptr);
    }
    return ORVACopyIDirFromTmp(kSrc.c_str(), kDst.c_str(), 0);
}

std::string Joined(const std::vector<std::string> &lines)
{
    std::string out;
    for (const std::string &line : lines) {
        out += line + "\n";
    }
    return out;
}

// What stands at a kept name: a link's target, a file's bytes.
std::string EntryAt(const std::string &path)
{
    char szTarget[4096];
    const ssize_t cb = readlink(path.c_str(), szTarget, sizeof(szTarget));
    return cb >= 0 ? "-> " + std::string(szTarget, static_cast<size_t>(cb)) : ReadFile(path);
}

// Every version stands whole at the destination or in the source.
void NothingLost(const std::string &log = "")
{
    for (const auto &[rel, versions] : Saved()) {
        for (const std::string &v : versions) {
            bool fThere = false;
            for (const std::string &top : {kDst, kSrc}) {
                fThere = fThere || (FileExists(top + "/" + rel) && ReadFile(top + "/" + rel) == v);
            }
            EXPECT_TRUE(fThere) << rel << ": a version saved is gone\n" << log;
        }
    }
}

class CopyStagedKeep : public ::testing::Test {
protected:
    void SetUp() override
    {
        MountTmpfs("/volume1");
        InstallFakeProgram("/usr/orva/bin/orvaacltool");
    }
    void Fresh(bool fFat)
    {
        if (m_fMounted) {
            Unmount("/volumeUSB1");
        }
        MountTmpfs("/volumeUSB1");
        m_fMounted = true;
        // A new mount may get the device number of the one before.
        FsTypeMagic("/volumeUSB1", fFat ? 0x4D44 : 0x01021994);
        MkdirP("/volumeUSB1/usbshare");
        ASSERT_EQ(RunProgram({"/bin/rm", "-rf", kSrc, "/volume1/@eaDir", "/volume1/@tmp"}), 0);
        LayTree();
    }
    bool m_fMounted = false;
};

}  // namespace

TEST_F(CopyStagedKeep, EveryVersionSavedStandsWholeSomewhere)
{
    const Row rows[] = {
        {"untouched", kBoth, false, nullptr, nullptr, 0, {}},
        {"no attribute data at all", kBoth, false,
         [] { ASSERT_EQ(RunProgram({"/bin/rm", "-rf", kSrc + "/@eaDir"}), 0); }, nullptr, 0, {}},
        {"a file with two names", kBoth, false,
         [] {
             // The account's own: another's file with a second name is never handed over.
             ASSERT_EQ(chown((kSrc + "/2024/b.jpg").c_str(), 1024, 100), 0);
             ASSERT_EQ(link((kSrc + "/2024/b.jpg").c_str(), (kSrc + "/2024/b2.jpg").c_str()), 0);
         },
         nullptr, 0, {}},
        {"saved at the same size and modification time after its copy", kTwo, false, nullptr,
         [] { SaveSameSize("2024/c.txt", "BEFORE", true); }, -1, {}},
        {"saved at the same size within the second after its copy", kTwo, false, nullptr,
         [] { SaveSameSize("2024/c.txt", "BEFORE", false); }, -1, {}},
        {"saved right before the move into place", kOne, false, nullptr,
         [] { RewriteAfterCall("rename", kStaged, 1, kSrc + "/2024/c.txt", "BEFORE"); }, -1, {}},
        {"entries the copy does not take", kBoth, false,
         [] {
             WriteFile(kSrc + "/._ghost", "side file of nothing", 0644, 1000, 1000);
             WriteFile(kSrc + "/@eaDir/mine.txt", "his own", 0644, 1000, 1000);
             WriteFile(kSrc + "/2024/@TMP/f", "below a hidden name", 0644, 1000, 1000);
             WriteFile(kSrc + "/2024/.orvatechworkingdirectory/g", "the working folder's", 0644, 1000, 1000);
             ASSERT_EQ(symlink("a.jpg", (kSrc + "/link").c_str()), 0);
         },
         nullptr, -1,
         {"._ghost", "@eaDir/mine.txt", "2024/@TMP/f", "2024/.orvatechworkingdirectory/g", "link"}},
        {"attribute data that does not arrive on FAT", kBoth, true,
         [] { WriteFile("/volume1/@eaDir/photo/ORVA@thumb", "the share's own", 0644); }, nullptr, -1,
         {"@eaDir/a.jpg/ORVA@thumb", "../@eaDir/photo/ORVA@thumb"}},
        {"an unlink failing after a changed file was kept", kTwo, false, nullptr,
         [] {
             SaveSameSize("2024/c.txt", "BEFORE", true);
             FaultAdd(FK_OP_UNLINK, "*/a.jpg", 1, EIO);
         },
         -1, {"a.jpg"}},
        {"the destination's own file", kOne, false,
         [] { WriteFile(kDst + "/own.txt", "the destination's own", 0644); }, nullptr, 0, {}},
    };
    for (const Row &row : rows) {
        for (const int calls : {kOne, kTwo}) {
            if ((row.calls & calls) == 0) {
                continue;
            }
            SCOPED_TRACE(std::string(row.szWhat) + (calls == kOne ? ", one call" : ", two calls"));
            ASSERT_NO_FATAL_FAILURE(Fresh(row.fFat));
            if (row.lay) {
                ASSERT_NO_FATAL_FAILURE(row.lay());
            }
            std::map<std::string, std::string> keptBefore;
            for (const std::string &rel : row.kept) {
                keptBefore[rel] = EntryAt(kSrc + "/" + rel);
            }
            const bool fOwn = FileExists(kDst + "/own.txt");
            if (calls == kTwo) {
                ASSERT_EQ(ORVACopyIDirToTmp(kSrc.c_str(), kDst.c_str(), nullptr), 0) << std::hex << OLIBCErrGet();
            }
            if (row.between) {
                ASSERT_NO_FATAL_FAILURE(row.between());
            }
            OLIBCErrSet(0);
            const size_t mark = SyslogMark();
            const int rc = MoveStaged(calls);
            FaultClearAll();
            EXPECT_EQ(rc, row.answer) << Joined(SyslogTextsSince(mark));
            if (rc != 0) {
                EXPECT_EQ(OLIBCErrGet(), 0x3900u);
            }
            NothingLost(Joined(SyslogTextsSince(mark)));
            for (const auto &[rel, content] : keptBefore) {
                EXPECT_TRUE(EntryAt(kSrc + "/" + rel) == content) << rel << " stays";
            }
            if (fOwn) {
                EXPECT_EQ(ReadFile(kDst + "/own.txt"), "the destination's own");
            }
            if (rc == 0) {
                EXPECT_FALSE(FileExists(kSrc)) << "answered 0 with the source still there";
                for (const auto &[rel, versions] : Saved()) {
                    EXPECT_EQ(ReadFile(kDst + "/" + rel), versions.back()) << rel;
                }
            }
        }
    }
}

// A move cut short during its source removal and run again completes it:
// the copy already in place, with files whose source is gone, is the only
// copy of those and stays.
TEST_F(CopyStagedKeep, ARunAgainCompletesAnInterruptedRemoval)
{
    ASSERT_NO_FATAL_FAILURE(Fresh(false));
    Save("2024/d.txt", "dee");
    Save("2024/e.txt", "eee");
    ASSERT_EQ(ORVACopyIDirToTmp(kSrc.c_str(), kDst.c_str(), nullptr), 0) << std::hex << OLIBCErrGet();
    FaultAdd(FK_OP_UNLINK, "/volume1/.orva-removing.*", 3, EIO, 0);  // the removals of files
    OLIBCErrSet(0);
    EXPECT_EQ(ORVACopyIDirFromTmp(kSrc.c_str(), kDst.c_str(), 0), -1);
    FaultClearAll();
    EXPECT_EQ(OLIBCErrGet(), 0x3900u);
    NothingLost();
    const size_t mark = SyslogMark();
    ASSERT_EQ(ORVACopyDirToExternal(kSrc.c_str(), kDst.c_str(), 0, nullptr), 0)
        << std::hex << OLIBCErrGet() << "\n" << Joined(SyslogTextsSince(mark));
    NothingLost();
    EXPECT_FALSE(FileExists(kSrc));
    for (const auto &[rel, versions] : Saved()) {
        EXPECT_EQ(ReadFile(kDst + "/" + rel), versions.back()) << rel;
    }
}

// FAT ignores the case of every letter and trailing dots and spaces: a
// move onto it never writes one source file over another that clashes
// with it there (an alias of the same file stands in for FAT's folding),
// so the one not written stays in the source.
TEST_F(CopyStagedKeep, NamesThatClashOnFatAreNotWrittenOverEachOther)
{
    const struct {
        const char *szFirst;
        const char *szSecond;
    } pairs[] = {
        {"\xc3\xa4.txt", "\xc3\x84.txt"},  // "a" and "A" with umlaut
        {"note", "note. "},
    };
    for (const auto &pair : pairs) {
        SCOPED_TRACE(pair.szSecond);
        ASSERT_NO_FATAL_FAILURE(Fresh(true));
        Save(std::string("2024/") + pair.szFirst, "the first");
        Save(std::string("2024/") + pair.szSecond, "the second");
        const std::string first = kDst + "/2024/" + pair.szFirst, second = kDst + "/2024/" + pair.szSecond;
        WriteFile(first, "");
        ASSERT_EQ(link(first.c_str(), second.c_str()), 0);
        ORVACOPYOPT opt = Opts();
        opt.fOverwrite = 1;
        opt.fMove = 1;
        (void)ORVACopyDirectory(kSrc.c_str(), kDst.c_str(), &opt);
        NothingLost();
    }
}
