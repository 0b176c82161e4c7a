// The share set tells the shared-folder sync tools about a changed share.
#include <signal.h>

#include <string>
#include <vector>

#include "orva/share_set.h"
#include "shareset/share_set_test_util.h"

using namespace sharesettest;
using orvatest::FakeProgram;
using orvatest::FakeProgramCalls;
using orvatest::InstallFakeProgram;
using orvatest::MkdirP;

namespace {

constexpr char kRm[] = "/usr/orva/bin/r2r_rmWatchedShare";
constexpr char kAdd[] = "/usr/orva/bin/r2r_addWatchedShare";
constexpr char kSync[] = "/usr/orva/bin/r2r_syncShareRealtimeTask";

using Argvs = std::vector<std::vector<std::string>>;

// Keeps only the argument lists of the recorded calls, so comparing with an empty Argvs proves
// that the tool never ran.
Argvs Calls(const char *szTool)
{
    Argvs argvs;
    for (const orvatest::FakeCall &c : FakeProgramCalls(szTool)) {
        argvs.push_back(c.argv);
    }
    return argvs;
}

// "docs" on "/volume1" with the sync feature on and the tools laid (but the
// one named missing).
void LayDocs(const std::string &missing = "", const FakeProgram &rm = FakeProgram())
{
    LayWorld(Section("docs", "/volume1/docs"), "support_r2r=\"yes\"\n");
    MkdirP("/volume1/docs");
    for (const char *szTool : {kRm, kAdd, kSync}) {
        if (missing != szTool) {
            InstallFakeProgram(szTool, szTool == std::string(kRm) ? rm : FakeProgram());
        }
    }
}

}  // namespace

TEST(ShareSetR2R, PathChangeRemovesThenAdds)
{
    LayDocs();
    ORVASHARE rec = Record("docs", "/volume1/papers");
    ASSERT_EQ(ORVAShareSet("docs", &rec, nullptr), 0);
    // The name stays "docs", so the path tells the calls apart: remove is given the old one, add
    // the new one.
    EXPECT_EQ(Calls(kRm), (Argvs{{kRm, "docs", "/volume1/docs", "0", "0"}}));
    EXPECT_EQ(Calls(kAdd), (Argvs{{kAdd, "docs", "/volume1/papers", "0", "0"}}));
    EXPECT_EQ(Calls(kSync), Argvs{});
}

TEST(ShareSetR2R, AutomaticMountingChangeSyncs)
{
    LayDocs();
    // Name and path match the stored share and only the status differs, which leads to a sync
    // instead of a remove and add.
    ORVASHARE rec = Record("docs", "/volume1/docs", ORVA_SHARE_AUTODECRYPT);
    ASSERT_EQ(ORVAShareSet("docs", &rec, nullptr), 0);
    EXPECT_EQ(Calls(kSync), (Argvs{{kSync, "docs"}}));
    EXPECT_EQ(Calls(kRm), Argvs{});
    EXPECT_EQ(Calls(kAdd), Argvs{});
}

TEST(ShareSetR2R, RenameKeepingThePathOrAMissingToolRunsNothing)
{
    LayDocs();
    ORVASHARE rec = Record("docs2", "/volume1/docs");
    ASSERT_EQ(ORVAShareSet("docs", &rec, nullptr), 0);
    EXPECT_EQ(Calls(kRm), Argvs{});
    EXPECT_EQ(Calls(kAdd), Argvs{});
    EXPECT_EQ(Calls(kSync), Argvs{});

    ORVASHARE moved = Record("docs2", "/volume1/papers");
    // This path change would otherwise run remove and add. Both are still installed, yet the
    // absence of the sync tool alone keeps them from running.
    unlink(kSync);
    ASSERT_EQ(ORVAShareSet("docs2", &moved, nullptr), 0);
    EXPECT_EQ(Calls(kRm), Argvs{});
    EXPECT_EQ(Calls(kAdd), Argvs{});
}

TEST(ShareSetR2R, FailingHookLeavesTheChangeDone)
{
    FakeProgram killed;
    killed.signal = SIGKILL;
    LayDocs("", killed);
    // Taken before the set, so that only messages logged from here on can match.
    const size_t mark = orvatest::SyslogMark();
    ORVASHARE rec = Record("papers", "/volume1/papers");
    ASSERT_EQ(ORVAShareSet("docs", &rec, nullptr), 0);
    EXPECT_TRUE(orvatest::SyslogHas(
        mark, "share_set:<digits> Failed to update R2R watched share. remove share:[docs], add share:[papers]"));
    // Add is not tried once remove has died, but the set still returns 0 and the share is stored
    // under its new name and path.
    EXPECT_EQ(Calls(kAdd), Argvs{});
    EXPECT_EQ(Stored("papers"), "papers /volume1/papers \"\" status=0x0 key=32");
    EXPECT_EQ(Stored("docs"), "<none>");
}
