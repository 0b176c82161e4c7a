// The plugin runner: plugins found per event, the version handshake, and
// PRE/POST runs with the arguments in a clean environment.
#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>

#include "orva/base.h"
#include "orva/net.h"
#include "sandbox/harness.h"
#include "sandbox/plugin_harness.h"

using namespace orvatest;

namespace {

using Clock = std::chrono::steady_clock;

// The tests compare this with the PATH a plugin recorded, as part of a whole environment map, so
// it has to match the runner's own string character for character, order of directories included.
const char kPath[] = "/sbin:/bin:/usr/sbin:/usr/bin:/usr/orva/sbin:/usr/orva/bin:/usr/local/sbin:/usr/local/bin";

// A steady clock keeps the timing bounds below from being upset when the system time is changed.
double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Copies the C list of paths into a vector, so that a test can compare content and order in one
// step. A handle with no list gives an empty vector, the same as a list with no items.
std::vector<std::string> Plugins(const PLUGIN_COMMON_DATA &handle)
{
    std::vector<std::string> plugins;
    for (int i = 0; handle.pslPlugins != nullptr && i < handle.pslPlugins->nItem; i++) {
        plugins.push_back(handle.pslPlugins->item[i]);
    }
    return plugins;
}

// waitpid returns 0 while a child still runs and a pid when one waits to be reaped, so only -1
// with ECHILD proves that the runner killed and collected everything it forked. errno is cleared
// first so that an older ECHILD cannot pass for the result.
void ExpectNoChildLeft()
{
    errno = 0;
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

}  // namespace

// Runs one answer per case through two plugins, then looks at the handshake call itself. A refused
// answer is no failure of init: it still returns 0 with fInit set, and the plugin is just absent
// from the list. The table shows the rule: "group" takes 1.0 and "share" takes 2.0, neither takes
// a newer or older number, a number without its minor part is refused, and text after the number
// is ignored.
TEST(PluginInit, HandshakeAcceptsTheModulesVersion)
{
    struct {
        const char *szModule;
        std::string answer;
        bool fAccepted;
    } rgCase[] = {
        {"group", " 1.0 ", true},  {"group", "1.0 beta", true}, {"group", "1.1", false},
        {"group", "2.0", false},   {"group", "1", false},       {"group", "", false},
        {"group", "x.y", false},   {"group", "0.0", false},     {"share", "2.0", true},
        {"share", "2.1", false},   {"share", "1.0", false},     {"share", "2", false},
        {"user", "1.0", true},     {"service", "1.0", true},    {"net", "1.0", true},
        {"group", "99999999999.0", false},
        // The first line counts up to 1023 characters; a long answer is
        // read to its end and does not hold the file up.
        {"group", std::string(1020, ' ') + "1.0", true},
        {"group", std::string(1021, ' ') + "1.0", false},
        {"group", "1.0" + std::string(300000, 'x'), true},
    };
    for (const auto &c : rgCase) {
        // The answer is cut to 40 characters because one case is over 300000 long and would flood
        // a failure message.
        SCOPED_TRACE(std::string(c.szModule) + " \"" + c.answer.substr(0, 40) + "\"");
        // Cases of one module share an event and so the same two plugin paths; each install has to
        // replace the answer left by the case before it.
        const std::string event = std::string(c.szModule) + "_ev";
        // The second directory counts as well as the first.
        std::string sys = InstallPlugin(event, "sys", c.answer);
        std::string local = InstallPlugin(event, "local", c.answer, "", kPluginLocal);
        PLUGIN_COMMON_DATA handle = {};
        ASSERT_EQ(ORVAPluginInit(c.szModule, event.c_str(), &handle), 0);
        EXPECT_EQ(handle.fInit, 1);
        std::vector<std::string> expected;
        // On the limit of 1023: 1020 spaces and "1.0" make exactly 1023 characters and pass, while
        // 1021 spaces make 1024, so the final "0" is lost and "1." is refused.
        if (c.fAccepted) {
            expected = {sys, local};
        }
        EXPECT_EQ(Plugins(handle), expected);
        EXPECT_EQ(ORVAPluginExit(&handle), 0);
    }
    // Only the first line counts; the handshake gets PATH and nothing else.
    std::string path = InstallPlugin("g", "two_lines", "1.0\n2.0");
    // An empty first line is no answer, whatever follows.
    InstallPlugin("g", "second_line", "\n1.0");
    // Set before init, so that a handshake which inherited the caller's environment would show
    // this variable in the exact comparison below.
    setenv("ORVATEST_CALLER", "secret", 1);
    PLUGIN_COMMON_DATA handle = {};
    ASSERT_EQ(ORVAPluginInit("group", "g", &handle), 0);
    EXPECT_EQ(Plugins(handle), std::vector<std::string>{path});
    // Only init has run so far, so the single recorded call is the handshake.
    std::vector<FakeCall> calls = FakeProgramCalls(path);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].argv, (std::vector<std::string>{path, "--sdk-mod-ver"}));
    EXPECT_EQ(calls[0].env, (std::map<std::string, std::string>{{"PATH", kPath}}));
    ORVAPluginExit(&handle);
    ExpectNoChildLeft();
}

// Module names are matched with their case ("Group" fails as "nope" does), and a null module or
// event is refused rather than followed. The runner logs its own code 0x0D00, yet the caller's
// 0x1234 is still there afterwards, so it must be saved and put back around the failure.
TEST(PluginInit, BadModuleOrNamesFailKeepingTheCallersCode)
{
    InstallPlugin("e", "p", "1.0");
    struct {
        const char *szModule;
        const char *szEvent;
        const char *szLog;
    } rgCase[] = {
        {"nope", "e", "plugin_init:<digits> Plugin init Failed (module nope envent e) [0x0D00 plugin_init:<digits>]"},
        {"Group", "e", "plugin_init:<digits> Plugin init Failed (module Group envent e) [0x0D00 plugin_init:<digits>]"},
        {nullptr, "e", "plugin_init:<digits> Plugin init Failed (module <any> envent e) [0x0D00 plugin_init:<digits>]"},
        {"group", nullptr,
         "plugin_init:<digits> Plugin init Failed (module group envent <any>) [0x0D00 plugin_init:<digits>]"},
    };
    for (const auto &c : rgCase) {
        SCOPED_TRACE(c.szLog);
        // Starts with a nonzero fInit, so that the 0 expected after the failed init can only have
        // been written by init.
        PLUGIN_COMMON_DATA handle = {7, nullptr, nullptr};
        OLIBCErrSet(0x1234);
        // The mark limits the search to lines logged from here on; without it a line from an
        // earlier case could satisfy this one.
        size_t mark = SyslogMark();
        EXPECT_EQ(ORVAPluginInit(c.szModule, c.szEvent, &handle), -1);
        EXPECT_TRUE(SyslogHas(mark, c.szLog));
        EXPECT_EQ(OLIBCErrGet(), 0x1234u);
        EXPECT_EQ(handle.fInit, 0);
        // A failed init may hold its list and hash: exit frees them.
        EXPECT_EQ(ORVAPluginExit(&handle), 0);
    }
    // A plugin does exist for event "e", so an empty record means the module was checked before
    // any plugin was started.
    EXPECT_TRUE(FakeProgramCalls(PluginPath("e", "p")).empty());
}

// One plugin that never answers costs its time limit and its place in the list, but init still
// succeeds and goes on to the second directory.
TEST(PluginInit, HungHandshakeIsStoppedAfterFiveSeconds)
{
    FakeProgram hang;
    hang.sleepMs = 30000;
    // With SIGTERM ignored, a runner that sent only that signal would be left with a live child
    // until the 30 seconds are over, which the time bound and the child check below would both
    // catch.
    hang.ignoreSignal = SIGTERM;
    std::string hung = PluginPath("e", "hung");
    InstallPluginAt(hung, "1.0", "", hang);
    std::string good = InstallPlugin("e", "good", "1.0", "", kPluginLocal);
    PLUGIN_COMMON_DATA handle = {};
    size_t mark = SyslogMark();
    Clock::time_point start = Clock::now();
    EXPECT_EQ(ORVAPluginInit("group", "e", &handle), 0);
    double sec = SecondsSince(start);
    // The lower bound shows the plugin was given its full five seconds, with a little slack for
    // timing; the upper one leaves room for the kill and a slow machine, and is still far below
    // the 30 seconds of sleep.
    EXPECT_GE(sec, 4.9);
    EXPECT_LT(sec, 8.0);
    EXPECT_EQ(Plugins(handle), std::vector<std::string>{good});
    EXPECT_TRUE(SyslogHas(mark, "plugin_version:<digits> Plugin /usr/libexec/e/hung <any>[0x2E00 <any>]"));
    ExpectNoChildLeft();
    ORVAPluginExit(&handle);
}

// Sets up one entry of each kind in the event's directory and expects just the link to survive.
// The rejected ones must not even be asked for their version, hence the empty call records.
TEST(PluginInit, OnlyExecutableRegularFilesAndLinksToThem)
{
    // The target lies outside the event's directories, so it can be found through the link and in
    // no other way.
    InstallPluginAt("/opt/elsewhere/real", "1.0");
    MkdirP("/usr/libexec/e");
    ASSERT_EQ(symlink("/opt/elsewhere/real", "/usr/libexec/e/link"), 0);
    ASSERT_EQ(symlink("/opt/elsewhere/none", "/usr/libexec/e/dangling"), 0);
    std::string noExec = InstallPlugin("e", "noexec", "1.0");
    ASSERT_EQ(chmod(noExec.c_str(), 0644), 0);
    // A subdirectory, even one holding a plugin, is passed by.
    InstallPluginAt("/usr/libexec/e/sub/inner", "1.0");
    // Gives the directory execute bits, so that a check of the mode alone would take it for a
    // plugin; the file type has to be checked too.
    ASSERT_EQ(chmod("/usr/libexec/e/sub", 0755), 0);
    PLUGIN_COMMON_DATA handle = {};
    ASSERT_EQ(ORVAPluginInit("group", "e", &handle), 0);
    // The list keeps the path of the link, not of its target, so a plugin is started under the
    // name it has in the event's directory.
    EXPECT_EQ(Plugins(handle), std::vector<std::string>{"/usr/libexec/e/link"});
    EXPECT_TRUE(FakeProgramCalls(noExec).empty());
    EXPECT_TRUE(FakeProgramCalls("/usr/libexec/e/sub/inner").empty());
    ORVAPluginExit(&handle);
}

// Both plugins append to one file, which makes the order of the runs visible: the system directory
// comes before the local one, in PRE and in POST alike. The handle is then used again for two more
// events, which works because exit zeroes it.
TEST(PluginAction, DirectoriesOfTheEvent)
{
    // The second directory is named first, so that neither creation order
    // nor names put the first directory's plugin ahead.
    std::string local = InstallPlugin("e", "a", "1.0", "echo local \"$1\" >> /tmp/order", kPluginLocal);
    std::string sys = InstallPlugin("e", "z", "1.0", "echo system \"$1\" >> /tmp/order");
    PLUGIN_COMMON_DATA handle = {};
    ASSERT_EQ(ORVAPluginInit("group", "e", &handle), 0);
    EXPECT_EQ(Plugins(handle), (std::vector<std::string>{sys, local}));
    EXPECT_EQ(ORVAPluginAction(ORVA_PLUGIN_ACTION_PRE, &handle), 0);
    EXPECT_EQ(ORVAPluginAction(ORVA_PLUGIN_ACTION_POST, &handle), 0);
    // Each script writes its own word and its first argument, so these four lines check the order,
    // the option given and that no plugin ran twice.
    EXPECT_EQ(ReadFile("/tmp/order"), "system --pre\nlocal --pre\nsystem --post\nlocal --post\n");
    ORVAPluginExit(&handle);

    // An event with a slash is a deeper directory.
    std::string deep = InstallPlugin("net/ifname_change", "p", "1.0");
    EXPECT_EQ(deep, "/usr/libexec/net/ifname_change/p");
    ASSERT_EQ(ORVAPluginInit("net", "net/ifname_change", &handle), 0);
    EXPECT_EQ(Plugins(handle), std::vector<std::string>{deep});
    EXPECT_EQ(ORVAPluginAction(ORVA_PLUGIN_ACTION_PRE, &handle), 0);
    // PluginActionCalls leaves the handshake out, so init and one PRE run give one entry. The
    // ASSERT guards the index on the next line.
    ASSERT_EQ(PluginActionCalls(deep).size(), 1u);
    EXPECT_EQ(PluginActionCalls(deep)[0].argv, (std::vector<std::string>{deep, "--pre"}));
    ORVAPluginExit(&handle);

    // Neither directory: nothing found, nothing run, all succeeds.
    ASSERT_EQ(ORVAPluginInit("share", "share_set", &handle), 0);
    // fInit tells whether init succeeded, not whether it found anything, so it is 1 here with an
    // empty list.
    EXPECT_EQ(handle.fInit, 1);
    EXPECT_TRUE(Plugins(handle).empty());
    EXPECT_EQ(ORVAPluginAction(ORVA_PLUGIN_ACTION_PRE, &handle), 0);
    EXPECT_EQ(ORVAPluginAction(ORVA_PLUGIN_ACTION_POST, &handle), 0);
    ORVAPluginExit(&handle);
}

// Follows the arguments from the handle into the environment of the plugin. The maps are compared
// whole, so a variable too many fails the test as surely as a missing one.
TEST(PluginAction, PluginsGetPathAndTheArgumentsOnly)
{
    std::string path = InstallPlugin("share_set", "p", "2.0");
    setenv("ORVATEST_CALLER", "secret", 1);
    PLUGIN_COMMON_DATA handle = {};
    ASSERT_EQ(ORVAPluginInit("share", "share_set", &handle), 0);
    std::string big;
    // The piece is 20 bytes in UTF-8, so 200 of them make the 4000. Newlines and multi-byte
    // characters are in it to show that a value arrives byte for byte, neither split nor escaped.
    while (big.size() < 4000) {
        big += "line\nÅngström ✓ ";
    }
    big.resize(4000);
    EXPECT_EQ(ORVAPluginSetArg(&handle, "SHARE_NAME", "old"), 0);
    // Setting a name again replaces its value: the plugin must see "Public" and no trace of "old".
    EXPECT_EQ(ORVAPluginSetArg(&handle, "SHARE_NAME", "Public"), 0);
    EXPECT_EQ(ORVAPluginSetArg(&handle, "SHARE_PATH", big.c_str()), 0);
    EXPECT_EQ(ORVAPluginSetIntArg(&handle, "SHARE_STATUS", -7), 0);
    EXPECT_EQ(ORVAPluginAction(ORVA_PLUGIN_ACTION_PRE, &handle), 0);
    // Added between the two runs. Arguments stay in the handle after PRE, so POST gets the earlier
    // three and RESULT as well, while the PRE record must lack RESULT.
    EXPECT_EQ(ORVAPluginSetIntArg(&handle, "RESULT", 0), 0);
    EXPECT_EQ(ORVAPluginAction(ORVA_PLUGIN_ACTION_POST, &handle), 0);
    ORVAPluginExit(&handle);

    std::vector<FakeCall> calls = PluginActionCalls(path);
    ASSERT_EQ(calls.size(), 2u);
    std::map<std::string, std::string> env = {
        {"PATH", kPath}, {"SHARE_NAME", "Public"}, {"SHARE_PATH", big}, {"SHARE_STATUS", "-7"}};
    EXPECT_EQ(calls[0].argv, (std::vector<std::string>{path, "--pre"}));
    EXPECT_EQ(calls[0].env, env);
    env["RESULT"] = "0";
    EXPECT_EQ(calls[1].argv, (std::vector<std::string>{path, "--post"}));
    EXPECT_EQ(calls[1].env, env);
    // The child's environment never reached this process.
    EXPECT_STREQ(getenv("ORVATEST_CALLER"), "secret");
    // Had the runner exported the arguments in its own process before the fork, SHARE_NAME would
    // be set here.
    EXPECT_EQ(getenv("SHARE_NAME"), nullptr);
}

// The action's result does not depend on how the plugins end: one exits with 3, two have to be
// stopped, and the last must still run. Nothing but the two stopped plugins is reported, and the
// caller's error code outlives the codes logged on the way.
TEST(PluginAction, FailingAndStoppedPluginsLeaveTheActionDone)
{
    FakeProgram three;
    three.exitCode = 3;
    std::string exits3 = PluginPath("e", "exits3");
    InstallPluginAt(exits3, "1.0", "", three);
    // This one dies of SIGTERM as usual, while the next one ignores it, so both ways of stopping a
    // plugin are covered.
    std::string sleeper = InstallPlugin("e", "sleeper", "1.0", "sleep 10");
    FakeProgram deaf;
    deaf.ignoreSignal = SIGTERM;
    std::string ignorer = PluginPath("e", "ignorer");
    InstallPluginAt(ignorer, "1.0", "sleep 10", deaf);
    // Placed in the local directory because that one is run last, after the three troublesome
    // plugins.
    std::string after = InstallPlugin("e", "after", "1.0", "", kPluginLocal);
    PLUGIN_COMMON_DATA handle = {};
    ASSERT_EQ(ORVAPluginInit("group", "e", &handle), 0);
    ASSERT_EQ(Plugins(handle).size(), 4u);
    OLIBCErrSet(0x1234);
    size_t mark = SyslogMark();
    Clock::time_point start = Clock::now();
    EXPECT_EQ(ORVAPluginAction(ORVA_PLUGIN_ACTION_PRE, &handle), 0);
    double sec = SecondsSince(start);
    // Waiting for both sleepers to finish would take about 20 seconds, so the upper bound shows
    // that each was cut short. The lower bound shows that they were given some time first.
    EXPECT_GE(sec, 3.9);
    EXPECT_LT(sec, 7.0);
    EXPECT_EQ(OLIBCErrGet(), 0x1234u);
    for (const std::string &path : {sleeper, ignorer}) {
        EXPECT_TRUE(SyslogHas(mark, "plugin_action:<digits> Fail to execute service plugin script (" + path +
                                        " 4) [0x2E00 proc_timed_exec_with_env:<digits>]"));
    }
    // A nonzero exit is the plugin's own affair: no line may name exits3, and the action as a
    // whole may not be logged as failed.
    std::vector<std::string> texts = SyslogTextsSince(mark);
    for (const std::string &text : texts) {
        EXPECT_EQ(text.find(exits3), std::string::npos) << text;
        EXPECT_EQ(text.find("Plugin action Failed"), std::string::npos) << text;
    }
    EXPECT_EQ(PluginActionCalls(exits3).size(), 1u);
    EXPECT_EQ(PluginActionCalls(after).size(), 1u);
    ExpectNoChildLeft();
    ORVAPluginExit(&handle);
}

// An array becomes NAME_NUM and one variable per value, numbered from 1. A null entry is left out
// but keeps its number and is counted: {"eth0", null, "eth1"} gives NUM 3 with IFNAME_1 and
// IFNAME_3 and no IFNAME_2. A count of 0 still exports NUM, so a plugin can tell an empty array
// from a missing one.
TEST(PluginArgs, ArrayArguments)
{
    const char *rgszIf[] = {"eth0", nullptr, "eth1"};
    struct {
        int cValues;
        std::map<std::string, std::string> env;
    } rgCase[] = {
        {3, {{"IFNAME_NUM", "3"}, {"IFNAME_1", "eth0"}, {"IFNAME_3", "eth1"}}},
        {0, {{"IFNAME_NUM", "0"}}},
        {1, {{"IFNAME_NUM", "1"}, {"IFNAME_1", "eth0"}}},
    };
    for (const auto &c : rgCase) {
        SCOPED_TRACE(c.cValues);
        // Every round installs to the same path, and the count of one call below relies on the
        // install starting the record afresh.
        std::string path = InstallPlugin("net/ifname_change", "p", "1.0");
        PLUGIN_COMMON_DATA handle = {};
        ASSERT_EQ(ORVAPluginInit("net", "net/ifname_change", &handle), 0);
        EXPECT_EQ(ORVAPluginSetArrayArg(&handle, "IFNAME", rgszIf, c.cValues), 0);
        EXPECT_EQ(ORVAPluginAction(ORVA_PLUGIN_ACTION_PRE, &handle), 0);
        ORVAPluginExit(&handle);
        std::vector<FakeCall> calls = PluginActionCalls(path);
        ASSERT_EQ(calls.size(), 1u);
        std::map<std::string, std::string> env = c.env;
        env["PATH"] = kPath;
        EXPECT_EQ(calls[0].env, env);
    }
}

// Each refusal returns -1 without touching the caller's error code or the hash. No plugin is
// installed for the event, which does not matter, since init creates the hash even when it finds
// nothing.
TEST(PluginArgs, BadArgumentsAreRefused)
{
    PLUGIN_COMMON_DATA handle = {};
    ASSERT_EQ(ORVAPluginInit("group", "e", &handle), 0);
    const char *rgszValues[] = {"a"};
    // 1020 characters and the four of "_NUM" make 1024, which leaves no byte for the closing null
    // in a buffer of 1024.
    std::string longName(1020, 'N');
    OLIBCErrSet(0x1234);
    EXPECT_EQ(ORVAPluginSetArg(&handle, "", "v"), -1);
    EXPECT_EQ(ORVAPluginSetArg(&handle, nullptr, "v"), -1);
    EXPECT_EQ(ORVAPluginSetArg(&handle, "N", nullptr), -1);
    EXPECT_EQ(ORVAPluginSetArg(nullptr, "N", "v"), -1);
    EXPECT_EQ(ORVAPluginSetIntArg(&handle, "", 1), -1);
    // A null array is refused even with a count of 0, although no element would be read.
    EXPECT_EQ(ORVAPluginSetArrayArg(&handle, "N", nullptr, 0), -1);
    EXPECT_EQ(ORVAPluginSetArrayArg(&handle, "N", rgszValues, -1), -1);
    // "<name>_NUM" would not fit its 1024 bytes: cut short it would name
    // another variable.
    EXPECT_EQ(ORVAPluginSetArrayArg(&handle, longName.c_str(), rgszValues, 1), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x1234u);
    // Checks that a refused call stored nothing, not even part of an array such as its NUM entry.
    EXPECT_EQ(handle.pshArgs->nUsed, 0);
    ORVAPluginExit(&handle);
    // A handle without a hash.
    EXPECT_EQ(ORVAPluginSetArg(&handle, "N", "v"), -1);
}

// Every case is a closure that returns the result of the one failing call, so that one loop can
// check them all for -1, an unchanged caller's code and the log line. Closures that open a handle
// close it before they return, which keeps a failing case from leaking.
TEST(PluginErrors, CallersCodeIsKept)
{
    std::string path = InstallPlugin("e", "p", "1.0");
    struct {
        const char *szName;
        std::function<int()> call;
        const char *szLog;  // NULL: none looked for
    } rgCase[] = {
        {"action 6",
         [] {
             PLUGIN_COMMON_DATA handle = {};
             EXPECT_EQ(ORVAPluginInit("group", "e", &handle), 0);
             // The handle is properly initialised here, so the refusal can only come from the
             // action number.
             int ret = ORVAPluginAction(6, &handle);
             ORVAPluginExit(&handle);
             return ret;
         },
         "plugin_action:<digits> Plugin action Failed [0x0D00 plugin_action:<digits>]"},
        {"action of a null handle", [] { return ORVAPluginAction(4, nullptr); },
         "plugin_action:<digits> Plugin action Failed [0x0D00 plugin_action:<digits>]"},
        {"empty name",
         [] {
             PLUGIN_COMMON_DATA handle = {};
             EXPECT_EQ(ORVAPluginInit("group", "e", &handle), 0);
             int ret = ORVAPluginSetArg(&handle, "", "v");
             ORVAPluginExit(&handle);
             return ret;
         },
         nullptr},
        {"init of a null handle", [] { return ORVAPluginInit("group", "e", nullptr); },
         "plugin_init:<digits> Plugin init Failed (module group envent e) [0x0D00 plugin_init:<digits>]"},
        {"exit of a null handle", [] { return ORVAPluginExit(nullptr); }, nullptr},
        {"argument that cannot be exported",
         [] {
             PLUGIN_COMMON_DATA handle = {};
             EXPECT_EQ(ORVAPluginInit("group", "e", &handle), 0);
             EXPECT_EQ(ORVAPluginSetArg(&handle, "GOOD", "v"), 0);
             // Setting this name succeeds, since only null and empty names are refused there. It
             // fails at the action, because an environment name cannot contain "=". GOOD is set as
             // well to show that one bad argument stops the whole run.
             EXPECT_EQ(ORVAPluginSetArg(&handle, "A=B", "v"), 0);
             int ret = ORVAPluginAction(4, &handle);
             ORVAPluginExit(&handle);
             return ret;
         },
         "plugin_action:<digits> Plugin action Failed [0x8000 plugin_action:<digits>]"},
    };
    for (const auto &c : rgCase) {
        SCOPED_TRACE(c.szName);
        // Set inside the loop because each case has to start with the caller's code in place,
        // whatever the one before it did.
        OLIBCErrSetEx(0x1234, "caller", 77);
        size_t mark = SyslogMark();
        EXPECT_EQ(c.call(), -1);
        EXPECT_EQ(OLIBCErrGet(), 0x1234u);
        if (c.szLog != nullptr) {
            EXPECT_TRUE(SyslogHas(mark, c.szLog));
        }
    }
    // No plugin ran for any of them.
    EXPECT_TRUE(PluginActionCalls(path).empty());
}

// The list of plugins is fixed by init, and an action only walks that list. The test takes a
// handle through its whole life: zeroed, initialised, used, released and released again, with an
// action tried at both ends.
TEST(PluginAction, HandleRunsWhatItFoundAtInit)
{
    std::string path = InstallPlugin("e", "p", "1.0");
    // Uninitialised: success, and nothing forked.
    PLUGIN_COMMON_DATA zero = {};
    EXPECT_EQ(ORVAPluginAction(ORVA_PLUGIN_ACTION_PRE, &zero), 0);
    EXPECT_TRUE(PluginActionCalls(path).empty());

    PLUGIN_COMMON_DATA handle = {};
    ASSERT_EQ(ORVAPluginInit("group", "e", &handle), 0);
    // Installed after init, so it must be neither asked for its version nor run, though it lies in
    // the right directory.
    std::string late = InstallPlugin("e", "late", "1.0");
    EXPECT_EQ(ORVAPluginAction(ORVA_PLUGIN_ACTION_PRE, &handle), 0);
    EXPECT_EQ(ORVAPluginAction(ORVA_PLUGIN_ACTION_POST, &handle), 0);
    // One call for PRE and one for POST.
    EXPECT_EQ(PluginActionCalls(path).size(), 2u);
    EXPECT_TRUE(FakeProgramCalls(late).empty());

    // Exit frees (the sanitizer sees no leak) and zeroes; again is harmless.
    ASSERT_EQ(ORVAPluginSetArg(&handle, "N", "v"), 0);
    // An argument was set just before, so exit has both a filled list and a filled hash to free.
    EXPECT_EQ(ORVAPluginExit(&handle), 0);
    EXPECT_EQ(handle.fInit, 0);
    EXPECT_EQ(handle.pslPlugins, nullptr);
    EXPECT_EQ(handle.pshArgs, nullptr);
    EXPECT_EQ(ORVAPluginExit(&handle), 0);
    EXPECT_EQ(ORVAPluginAction(ORVA_PLUGIN_ACTION_PRE, &handle), 0);
    // Still the two calls from before: the action on the released handle returned 0 without
    // starting anything.
    EXPECT_EQ(PluginActionCalls(path).size(), 2u);
}
