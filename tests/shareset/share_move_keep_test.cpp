// The share move's steps and the share set's change of path never lose a
// version of a file the account saved: each stands whole at the
// destination or in the source, whatever the call answers; 0 means all is
// at the destination, and the share's record names the folder holding its
// data. Saves, appends and EIO are made certain through the stand-in
// kernel's acts.
#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "orva/error.h"
#include "orva/share_move.h"
#include "orva/share_set.h"
#include "sandbox/after_call_harness.h"
#include "sandbox/sleep_harness.h"
#include "share_move_test_util.h"
#include "share_set_data_util.h"
#include "shareset/share_set_test_util.h"

using orvatest::FileExists;
using orvatest::ReadFile;
using orvatest::WriteFile;

namespace {

const std::string kLong(255, 'n');

// Every version saved of each file, by its path below the share.
using Versions = std::map<std::string, std::vector<std::string>>;

void Save(Versions *pSaved, const std::string &top, const std::string &rel, const std::string &content)
{
    WriteFile(top + "/" + rel, content, 0644, 1000, 1000);
    (*pSaved)[rel].push_back(content);
}

void LayDocs(Versions *pSaved, const std::string &top)
{
    pSaved->clear();
    Save(pSaved, top, "a.txt", "alpha\n");
    Save(pSaved, top, "sub/b.bin", std::string("\x00\x01\x02\xff", 4));
    Save(pSaved, top, "sub/deeper/c", std::string(300000, 'c'));
    Save(pSaved, top, kLong, "the longest name");
    WriteFile(top + "/@eaDir/a.txt/ORVA@x", "a-x", 0644);
}

// Each version stands whole in one of the folders.
void NothingLost(const Versions &saved, const std::vector<std::string> &tops)
{
    for (const auto &[rel, versions] : saved) {
        for (const std::string &v : versions) {
            bool fThere = false;
            for (const std::string &top : tops) {
                fThere = fThere || (FileExists(top + "/" + rel) && ReadFile(top + "/" + rel) == v);
            }
            EXPECT_TRUE(fThere) << rel << ": a version saved is gone";
        }
    }
}

// The folders a step-8 source was moved to in "@tmp".
std::vector<std::string> MovedAside(const std::string &pattern)
{
    std::vector<std::string> out;
    glob_t g;
    if (glob(pattern.c_str(), 0, nullptr, &g) == 0) {
        for (size_t i = 0; i < g.gl_pathc; i++) {
            out.emplace_back(g.gl_pathv[i]);
        }
    }
    globfree(&g);
    return out;
}

class ShareMoveKeep : public sharemovetest::ShareMoveTest {};

}  // namespace

TEST_F(ShareMoveKeep, EveryVersionSavedStandsWholeSomewhere)
{
    const std::string src = "/volume1/docs", dst = "/volume2/docs";
    enum How { kStep3, kSteps1And2 };
    const struct Row {
        const char *szWhat;
        How how;
        bool fDstOwn;     // the destination holds a file of its own
        bool fSaveAfter;  // a.txt saved at its size after its copy
        int answer;
    } rows[] = {
        {"untouched", kStep3, false, false, 0},
        {"untouched, two steps", kSteps1And2, false, false, 0},
        {"into a folder holding a file of its own", kStep3, true, false, 0},
        {"saved right before the move into place", kStep3, false, true, -1},
        {"saved between the steps", kSteps1And2, false, true, -1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.szWhat);
        ASSERT_EQ(orvatest::RunProgram({"/bin/rm", "-rf", src, dst, "/volume2/@tmp", "/volume1/@tmp"}), 0);
        Versions saved;
        LayDocs(&saved, src);
        if (row.fDstOwn) {
            WriteFile(dst + "/own.txt", "the destination's own", 0644);
        }
        OLIBCErrSet(0);
        int rc;
        if (row.how == kStep3) {
            if (row.fSaveAfter) {
                orvatest::RewriteAfterCall("rename", "/volume2/@tmp/docs", 1, src + "/a.txt", "ALPHA\n");
                saved["a.txt"].push_back("ALPHA\n");
            }
            rc = ORVAShareMove(src.c_str(), dst.c_str(), 3, nullptr);
        } else {
            ASSERT_EQ(ORVAShareMove(src.c_str(), dst.c_str(), 1, nullptr), 0) << std::hex << OLIBCErrGet();
            if (row.fSaveAfter) {
                // The same size and modification time: only the change
                // time tells.
                struct stat st;
                ASSERT_EQ(stat((src + "/a.txt").c_str(), &st), 0);
                Save(&saved, src, "a.txt", "ALPHA\n");
                const struct timespec times[2] = {st.st_atim, st.st_mtim};
                ASSERT_EQ(utimensat(AT_FDCWD, (src + "/a.txt").c_str(), times, 0), 0);
            }
            rc = ORVAShareMove(src.c_str(), dst.c_str(), 2, nullptr);
        }
        EXPECT_EQ(rc, row.answer);
        if (rc != 0) {
            EXPECT_EQ(OLIBCErrGet(), 0x3900u);
        }
        NothingLost(saved, {dst, src});
        if (row.fDstOwn) {
            EXPECT_EQ(ReadFile(dst + "/own.txt"), "the destination's own");
        }
        if (row.fSaveAfter) {
            EXPECT_EQ(ReadFile(src + "/a.txt"), "ALPHA\n") << "kept where it was saved";
        }
        if (rc == 0) {
            EXPECT_FALSE(sharemovetest::Exists(src));
            for (const auto &[rel, versions] : saved) {
                EXPECT_EQ(ReadFile(dst + "/" + rel), versions.back()) << rel;
            }
        }
    }
}

// A move cut short in its source removal and run again (step 3) completes it;
// the copy already in place is never removed.
TEST_F(ShareMoveKeep, ARunAgainCompletesAnInterruptedRemoval)
{
    const std::string src = "/volume1/docs", dst = "/volume2/docs";
    Versions saved;
    LayDocs(&saved, src);
    ASSERT_EQ(ORVAShareMove(src.c_str(), dst.c_str(), 1, nullptr), 0) << std::hex << OLIBCErrGet();
    orvatest::FaultAdd(FK_OP_UNLINK, "/volume1/.orva-removing.*/b.bin", 1, EIO, 0);  // a file's removal
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAShareMove(src.c_str(), dst.c_str(), 2, nullptr), -1);
    orvatest::FaultClearAll();
    EXPECT_EQ(OLIBCErrGet(), 0x3900u);
    NothingLost(saved, {dst, src});
    const size_t mark = orvatest::SyslogMark();
    ASSERT_EQ(ORVAShareMove(src.c_str(), dst.c_str(), 3, nullptr), 0)
        << std::hex << OLIBCErrGet() << "\n" << testing::PrintToString(orvatest::SyslogTextsSince(mark));
    EXPECT_FALSE(sharemovetest::Exists(src));
    for (const auto &[rel, versions] : saved) {
        EXPECT_EQ(ReadFile(dst + "/" + rel), versions.back()) << rel;
    }
}

// The encryption's step: bytes appended to a clear file after its copy
// stay in the clear source, and the step fails.
TEST_F(ShareMoveKeep, StepEightKeepsWhatWasWrittenAfterItsCopy)
{
    const std::string src = "/volume2/docs_bkp", dst = "/volume2/docs";
    Versions saved;
    LayDocs(&saved, src);
    orvatest::MkdirP(dst, 0755);
    orvatest::RewriteAfterCall("rename", src, 1, src + "/a.txt", "alpha\nappended\n");
    saved["a.txt"].push_back("alpha\nappended\n");
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAShareMove(src.c_str(), dst.c_str(), 8, nullptr), -1);
    EXPECT_TRUE(orvatest::AfterCallActed());
    EXPECT_EQ(OLIBCErrGet(), 0x3900u);
    std::vector<std::string> tops = MovedAside("/volume2/@tmp/docs_bkp*");
    ASSERT_EQ(tops.size(), 1u);
    EXPECT_EQ(ReadFile(tops[0] + "/a.txt"), "alpha\nappended\n");
    tops.push_back(dst);
    NothingLost(saved, tops);
}

// A share moved to another volume whose file is saved after its copy: the
// data stands at the new path, the record names it, the saved file stays
// at the old one, and the change fails.
TEST(ShareSetMoveKeep, TheRecordNamesWhereTheDataIs)
{
    const std::string missing = sharemovetest::LoopDevicesMissing();
    if (!missing.empty()) {
        GTEST_SKIP() << missing;
    }
    sharesettest::LayWorld(sharesettest::Section("x", "/volume1/x"));
    for (const char *szVol : {"/volume1", "/volume2"}) {
        orvatest::Unmount(szVol);
        ASSERT_NO_FATAL_FAILURE(sharemovetest::MountExt4(szVol, 32u << 20));
    }
    sharesettest::LayData("/volume1/x");
    sharetest::OpenAndDump();
    orvatest::SleepSwitch(true);
    const auto before = sharesettest::Tree("/volume1/x");
    orvatest::RewriteAfterCall("rename", "/volume2/@tmp/x", 1, "/volume1/x/a.txt", "FIRST FILE\n");
    ORVASHARE rec = sharesettest::Record("x", "/volume2/x");
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAShareSet("x", &rec, nullptr), -1);
    EXPECT_TRUE(orvatest::AfterCallActed());
    EXPECT_EQ(OLIBCErrGet(), 0x3900u);
    EXPECT_EQ(sharesettest::Tree("/volume2/x"), before) << "the data at the new path";
    EXPECT_EQ(ReadFile("/volume1/x/a.txt"), "FIRST FILE\n") << "the save kept at the old path";
    EXPECT_EQ(sharesettest::Stored("x"), "x /volume2/x \"\" status=0x0 key=32");
    const std::string conf = ReadFile(sharetest::kSmbConf);
    EXPECT_NE(conf.find("\tpath=/volume2/x\n"), std::string::npos) << conf;
}

// A piece of attribute data saved anew once the removal compared it with its
// copy, before it goes, is another entry: it stays where it was saved.
TEST_F(ShareMoveKeep, AttributeDataSavedAfterItsCompareStays)
{
    const std::string src = "/volume1/docs", dst = "/volume2/docs";
    Versions saved;
    LayDocs(&saved, src);
    WriteFile("/volume1/.save", "a-x saved anew", 0644);
    // Right before the removal opens the copy's piece to compare, the source's
    // piece is already open: the save lands between the compare and the removal.
    orvatest::RenameAfterCall("open", dst + "/@eaDir/a.txt/ORVA@x", 1, "/volume1/.save",
                              src + "/@eaDir/a.txt/ORVA@x");
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAShareMove(src.c_str(), dst.c_str(), 3, nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x3900u);
    EXPECT_EQ(ReadFile(src + "/@eaDir/a.txt/ORVA@x"), "a-x saved anew");
    EXPECT_EQ(ReadFile(dst + "/@eaDir/a.txt/ORVA@x"), "a-x");
    NothingLost(saved, {dst, src});
}
