// The shared-folder sync hooks (stand-in sync tools).
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orva/error.h"
#include "orva/r2r_hooks.h"
#include "orva/share.h"
#include "sandbox/harness.h"

using namespace orvatest;

namespace {

using Args = std::vector<std::string>;

// Tools() installs the fakes at the first three paths and Calls() reads their recorded runs back
// from there. The three scripts share kOrder and append to it, so the looping tests delete it
// between cases.
constexpr char kRm[] = "/usr/orva/bin/r2r_rmWatchedShare";
constexpr char kAdd[] = "/usr/orva/bin/r2r_addWatchedShare";
constexpr char kSync[] = "/usr/orva/bin/r2r_syncShareRealtimeTask";
constexpr char kOrder[] = "/tmp/r2r.order";

// The defaults with the given support_r2r line (empty: no such key).
void Defaults(const std::string &line)
{
    // With an empty line the file still exists and holds maxdisks, so the "absent" case is about a
    // missing key and not a missing file.
    WriteFile("/etc.defaults/orvainfo.conf", "maxdisks=\"4\"\n" + line + "\n", 0644);
}

// The three tools; each appends its short name to kOrder, so the order of
// the runs shows. `missing` names one that is not installed.
void Tools(const std::string &missing = "", FakeProgram rm = {}, FakeProgram add = {}, FakeProgram sync = {})
{
    // The programs come in by value and only their scripts are overwritten here, so a caller sets
    // just an exit code or a signal and still gets the order log.
    rm.script = std::string("echo rm >> ") + kOrder;
    add.script = std::string("echo add >> ") + kOrder;
    sync.script = std::string("echo sync >> ") + kOrder;
    // A missing tool is merely not installed; a copy left by an earlier case would stay. Callers
    // that loop therefore unlink the three paths first.
    if (missing != "rm") InstallFakeProgram(kRm, rm);
    if (missing != "add") InstallFakeProgram(kAdd, add);
    if (missing != "sync") InstallFakeProgram(kSync, sync);
}

// The arguments of the tool's recorded runs, without argv[0]. A tool that is not installed gives
// an empty list, the same answer as one that never ran, so tables can write {} for both.
std::vector<Args> Calls(const char *szTool)
{
    std::vector<Args> out;
    if (FileExists(szTool)) {
        for (const FakeCall &c : FakeProgramCalls(szTool)) {
            out.push_back(Args(c.argv.begin() + 1, c.argv.end()));
        }
    }
    return out;
}

// The short names in the order they ran, one to a line; "" when no tool has run since kOrder was
// last removed.
std::string Order()
{
    return FileExists(kOrder) ? ReadFile(kOrder) : "";
}

// Holds borrowed pointers only. Strings built at run time, such as longPath further down, must
// outlive both the Rec and the Share made from it.
struct Rec {
    const char *szName;
    const char *szPath;
    uint32_t status;
};

// A record as the share module hands it out (a stack one for the empty
// name, which the module refuses to build).
class Share {
public:
    // Fills m_stack first and lets the share module build the real record from it. With an empty
    // name m_pShare stays null and Get() falls back to m_stack, which is how the nameless old
    // record reaches the hook.
    explicit Share(const Rec &r)
    {
        m_stack.szName = const_cast<char *>(r.szName);
        m_stack.szPath = const_cast<char *>(r.szPath);
        m_stack.fType = 2;
        m_stack.browseable = 1;
        m_stack.status = r.status;
        m_stack.cbEncKey = 32;
        if (r.szName[0] != '\0') {
            m_pShare = ORVAShareAlloc(&m_stack);
            EXPECT_NE(m_pShare, nullptr) << r.szName;
        }
    }
    ~Share() { ORVAShareFree(m_pShare); }
    // The destructor frees m_pShare, so a copy would free the same record twice.
    Share(const Share &) = delete;
    Share &operator=(const Share &) = delete;
    const ORVASHARE *Get() const { return m_pShare != nullptr ? m_pShare : &m_stack; }

private:
    ORVASHARE m_stack = {};
    ORVASHARE *m_pShare = nullptr;
};

// Statuses 2 and 3 both make the tables below expect "1" as the third tool argument, while kPlain
// gives "0". kAuto is a separate bit that can be added to either kind, as in kEncLocked | kAuto.
constexpr uint32_t kPlain = 0;
constexpr uint32_t kAuto = ORVA_SHARE_AUTODECRYPT;
constexpr uint32_t kEncMounted = 2;
constexpr uint32_t kEncLocked = 3;

}  // namespace

// ---- the update hook --------------------------------------------------------

TEST(R2RHooks, UpdateRunsWhatTheChangeCallsFor)
{
    // rm, add and sync hold the argument lists expected from the three tools; an empty list means
    // the tool must not run. Remove and add take name, path, encrypted flag and a last flag that
    // is "0" on updates; sync takes only the new name.
    struct Case {
        const char *szWhat;
        const char *szDefaults;
        const char *szMissing;
        Rec old, now;
        std::vector<Args> rm, add, sync;
    };
    // The usual old record. Moving it to "papers" at /volume1/papers expects remove with docs
    // /volume1/docs 0 0, then add with papers /volume1/papers 0 0. Encrypting it in place keeps
    // szPath, yet still expects both runs, with the encrypted flag going from 0 to 1.
    const Rec docs = {"docs", "/volume1/docs", kPlain};
    // clang-format off
    const std::vector<Case> cases = {
        {"support_r2r absent", "", "", docs, {"docs", "/volume2/docs", kPlain}, {}, {}, {}},
        {"support_r2r no", "support_r2r=\"no\"", "", docs, {"docs", "/volume2/docs", kPlain}, {}, {}, {}},
        {"rm tool missing", "support_r2r=\"yes\"", "rm", docs, {"docs", "/volume2/docs", kPlain}, {}, {}, {}},
        {"add tool missing", "support_r2r=\"yes\"", "add", docs, {"docs", "/volume2/docs", kPlain}, {}, {}, {}},
        {"sync tool missing", "support_r2r=\"yes\"", "sync", docs, {"docs", "/volume2/docs", kPlain}, {}, {}, {}},
        {"old record without a name", "support_r2r=\"yes\"", "", {"", "/volume1/docs", kPlain},
         {"docs", "/volume2/docs", kPlain}, {}, {}, {}},
        {"rename, same path and mounting", "support_r2r=\"Yes\"", "", docs, {"papers", "/volume1/docs", kPlain},
         {}, {}, {}},
        {"move", "support_r2r=\"Yes\"", "", docs, {"papers", "/volume1/papers", kPlain},
         {{"docs", "/volume1/docs", "0", "0"}}, {{"papers", "/volume1/papers", "0", "0"}}, {}},
        {"automatic mounting switched on", "support_r2r=\"YES\"", "", docs, {"docs", "/volume1/docs", kAuto},
         {}, {}, {{"docs"}}},
        {"automatic mounting switched off on a rename", "support_r2r=\"yes\"", "",
         {"docs", "/volume1/docs", kEncLocked | kAuto}, {"papers", "/volume1/docs", kEncLocked}, {}, {},
         {{"papers"}}},
        {"encrypted in place", "support_r2r=\"yes\"", "", docs, {"docs", "/volume1/docs", kEncMounted},
         {{"docs", "/volume1/docs", "0", "0"}}, {{"docs", "/volume1/docs", "1", "0"}}, {}},
        {"encrypted share moved", "support_r2r=\"yes\"", "", {"docs", "/volume1/docs", kEncLocked},
         {"docs", "/volume2/docs", kEncMounted}, {{"docs", "/volume1/docs", "1", "0"}},
         {{"docs", "/volume2/docs", "1", "0"}}, {}},
        {"encrypted share renamed", "support_r2r=\"yes\"", "", {"docs", "/volume1/docs", kEncMounted},
         {"papers", "/volume1/docs", kEncMounted}, {}, {}, {}},
    };
    // clang-format on
    for (const Case &c : cases) {
        SCOPED_TRACE(c.szWhat);
        // Without this a tool "missing" in this case would still be installed from the previous
        // one, and Order() would show old runs too.
        for (const char *sz : {kRm, kAdd, kSync, kOrder}) {
            unlink(sz);
        }
        Defaults(c.szDefaults);
        Tools(c.szMissing);
        Share old(c.old), now(c.now);
        // The answer is 0 in the whole table: a switched-off feature, an absent tool or a nameless
        // old record makes the hook do nothing, not fail.
        EXPECT_EQ(ORVABackupR2RWatchedShareUpdate(old.Get(), now.Get()), 0);
        EXPECT_EQ(Calls(kRm), c.rm);
        EXPECT_EQ(Calls(kAdd), c.add);
        EXPECT_EQ(Calls(kSync), c.sync);
        // The rows that expect a remove also expect an add and no sync, so the order file must
        // hold exactly these two lines.
        if (!c.rm.empty()) {
            EXPECT_EQ(Order(), "rm\nadd\n");
        }
        // The caller's records are left as they were.
        EXPECT_EQ(old.Get()->status, c.old.status);
        EXPECT_STREQ(now.Get()->szPath, c.now.szPath);
    }
}

// A tool that exits by itself counts as run, whatever its status: remove ends with 1 here, yet add
// still follows and the hook answers 0. Only an end by signal fails the hook, as the next test
// shows.
TEST(R2RHooks, ExitStatusesAreNotFailures)
{
    Defaults("support_r2r=\"yes\"");
    FakeProgram rm, add;
    rm.exitCode = 1;
    add.exitCode = 255;
    Tools("", rm, add);
    Share old({"docs", "/volume1/docs", kPlain}), now({"docs", "/volume2/docs", kPlain});
    EXPECT_EQ(ORVABackupR2RWatchedShareUpdate(old.Get(), now.Get()), 0);
    EXPECT_EQ(Order(), "rm\nadd\n");
}

// The new record picks the branch. A changed path leads to remove and add; the unchanged path with
// kAuto leads to sync alone. The remove message names the old share, docs, while the other two
// name the new one, papers.
TEST(R2RHooks, ToolEndedBySignalFailsTheHook)
{
    struct Case {
        const char *szWhat;
        const char *szKilled;
        Rec now;
        const char *szLog;
        const char *szOrder;
    };
    const std::vector<Case> cases = {
        {"remove",
         "rm",
         {"papers", "/volume2/papers", kPlain},
         "backup_r2r_watched_share_update:<digits> Failed to remove R2R fake shares. shareName:[docs]  ret:[-1]",
         "rm\n"},
        {"add",
         "add",
         {"papers", "/volume2/papers", kPlain},
         "backup_r2r_watched_share_update:<digits> Failed to create R2R fake shares. shareName:[papers]  ret:[-1]",
         "rm\nadd\n"},
        {"sync",
         "sync",
         {"papers", "/volume1/docs", kAuto},
         "backup_r2r_watched_share_update:<digits> Sync AutoMount-changed share error. shareName:[papers]  "
         "ret:[-1]",
         "sync\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.szWhat);
        for (const char *sz : {kRm, kAdd, kSync, kOrder}) {
            unlink(sz);
        }
        Defaults("support_r2r=\"yes\"");
        FakeProgram killed;
        killed.signal = SIGKILL;
        // Exactly one of the three gets the signal; the others exit normally, so the failure can
        // be pinned on the named tool.
        const std::string k = c.szKilled;
        Tools("", k == "rm" ? killed : FakeProgram(), k == "add" ? killed : FakeProgram(),
              k == "sync" ? killed : FakeProgram());
        Share old({"docs", "/volume1/docs", kPlain}), now(c.now);
        // Taken just before the call, so the check looks for the message this case logs and not
        // one from an earlier case.
        const size_t m = SyslogMark();
        EXPECT_EQ(ORVABackupR2RWatchedShareUpdate(old.Get(), now.Get()), -1);
        EXPECT_TRUE(SyslogHas(m, c.szLog));
        // The signal raised after the journal line: the add tool never ran
        // after a killed remove.
        EXPECT_EQ(Order(), c.szOrder);
    }
}

// The two records are identical, so only the failed lookup of the data folder can make the hook
// run remove and add. The path has 4094 characters; the "@" on both sides of the name bring the
// data folder to 4096 before the terminator.
TEST(R2RHooks, EncryptedDataFolderNotHadCountsAsDifferent)
{
    Defaults("support_r2r=\"yes\"");
    Tools();
    // The data folder "/@aaa...@" does not fit the argument block.
    const std::string longPath = "/" + std::string(4093, 'a');
    Share old({"docs", longPath.c_str(), kEncMounted}), now({"docs", longPath.c_str(), kEncMounted});
    const size_t m = SyslogMark();
    // The comparison itself reports the failure as -1. The update hook takes that as "different"
    // and still answers 0, so a share is registered anew rather than left with a stale watch.
    EXPECT_EQ(R2RIEffectivePathCompare(old.Get(), now.Get()), -1);
    EXPECT_TRUE(SyslogHas(m, "get encpath [docs] failed."));
    EXPECT_EQ(ORVABackupR2RWatchedShareUpdate(old.Get(), now.Get()), 0);
    EXPECT_EQ(Calls(kRm), (std::vector<Args>{{"docs", longPath, "1", "0"}}));
    EXPECT_EQ(Calls(kAdd), (std::vector<Args>{{"docs", longPath, "1", "0"}}));
}

// Only the folder that holds the data counts, not the name or the automatic mounting bit. An
// encrypted share at /volume1/a keeps its data in /volume1/@a@, so it equals a plain share at that
// path, and locked equals mounted.
TEST(R2RHooks, CompareAnswersZeroOrOne)
{
    struct Case {
        Rec old, now;
        int want;
    };
    const std::vector<Case> cases = {
        {{"a", "/volume1/a", kPlain}, {"b", "/volume1/a", kAuto}, 0},
        // strcmp answers a negative and a positive value here.
        {{"a", "/volume1/a", kPlain}, {"a", "/volume1/b", kPlain}, 1},
        {{"a", "/volume1/b", kPlain}, {"a", "/volume1/a", kPlain}, 1},
        // "/volume1/@a@" is an ordinary folder name of a plain share.
        {{"a", "/volume1/@a@", kPlain}, {"a", "/volume1/a", kEncMounted}, 0},
        {{"a", "/volume1/a", kEncLocked}, {"a", "/volume1/a", kEncMounted}, 0},
    };
    for (const Case &c : cases) {
        Share old(c.old), now(c.now);
        EXPECT_EQ(R2RIEffectivePathCompare(old.Get(), now.Get()), c.want) << c.old.szPath << " " << c.now.szPath;
    }
}

// ---- the delete hook --------------------------------------------------------

TEST(R2RHooks, DeleteRemovesWithTheLastFlagSet)
{
    struct Case {
        const char *szWhat;
        const char *szDefaults;
        const char *szMissing;
        Rec share;
        std::vector<Args> rm;
    };
    const std::vector<Case> cases = {
        {"plain", "support_r2r=\"yes\"", "", {"docs", "/volume1/docs", kPlain}, {{"docs", "/volume1/docs", "0", "1"}}},
        {"encrypted",
         "support_r2r=\"yes\"",
         "",
         {"docs", "/volume1/docs", kEncLocked},
         {{"docs", "/volume1/docs", "1", "1"}}},
        {"other tools missing",
         "support_r2r=\"yes\"",
         "add",
         {"docs", "/volume1/docs", kPlain},
         {{"docs", "/volume1/docs", "0", "1"}}},
        {"support_r2r off", "support_r2r=\"no\"", "", {"docs", "/volume1/docs", kPlain}, {}},
        {"remove tool missing", "support_r2r=\"yes\"", "rm", {"docs", "/volume1/docs", kPlain}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.szWhat);
        for (const char *sz : {kRm, kAdd, kSync, kOrder}) {
            unlink(sz);
        }
        Defaults(c.szDefaults);
        Tools(c.szMissing);
        Share share(c.share);
        EXPECT_EQ(ORVABackupR2RWatchedShareDelete(share.Get()), 0);
        EXPECT_EQ(Calls(kRm), c.rm);
        // Checked in the whole table: a delete must not register or sync anything, even when those
        // tools are installed.
        EXPECT_TRUE(Calls(kAdd).empty());
        EXPECT_TRUE(Calls(kSync).empty());
    }
}

// Only the first program passed to Tools() is killed, which is the remove tool. As with updates,
// an end by signal is logged and answered with -1.
TEST(R2RHooks, DeleteToolKilled)
{
    Defaults("support_r2r=\"yes\"");
    FakeProgram killed;
    killed.signal = SIGTERM;
    Tools("", killed);
    Share share({"docs", "/volume1/docs", kPlain});
    const size_t m = SyslogMark();
    EXPECT_EQ(ORVABackupR2RWatchedShareDelete(share.Get()), -1);
    EXPECT_TRUE(SyslogHas(
        m, "backup_r2r_watched_share_delete:<digits> Failed to remove R2R fake shares. shareName:[docs]  ret:[-1]"));
}

TEST(R2RHooks, NullRecords)
{
    Share share({"docs", "/volume1/docs", kPlain});
    // The error is cleared before the calls so that 0x0D00 must come from the call just made. No
    // defaults or tools are set up here; with good records the hooks answer 0 in that state, so
    // the -1 comes from the null record.
    OLIBCErrSet(0);
    EXPECT_EQ(ORVABackupR2RWatchedShareUpdate(nullptr, share.Get()), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    OLIBCErrSet(0);
    EXPECT_EQ(ORVABackupR2RWatchedShareUpdate(share.Get(), nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    OLIBCErrSet(0);
    EXPECT_EQ(ORVABackupR2RWatchedShareDelete(nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    OLIBCErrSet(0);
    EXPECT_EQ(R2RIEffectivePathCompare(share.Get(), nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
}
