/*
 * Runs shell commands through UPDTExecute and checks its result, 0 or -1, and what it writes to
 * syslog. The logging tests take a syslog mark before the call, so that only later lines count;
 * the directory test looks for the file its command made.
 */
#include "novator/updt.h"
#include "sandbox/harness.h"

using namespace orvatest;

TEST(Execute, OnlyANormalExitWithZeroSucceeds)
{
    // ret is what UPDTExecute returns, not the exit status, which shows only in the log: kill -9
    // gives 128 + 9 = 137 there and -1 here.
    struct Case {
        const char *szCmd;
        int ret;
        const char *szLog;  // nullptr: nothing logged
    } const cases[] = {
        {"exit 0", 0, nullptr},
        {"/bin/true", 0, nullptr},
        {"exit 1", -1, "novator_lib:<digits> UPDTExecute(<digits>): failed to execute cmd=[exit 1], ret = 1"},
        {"/bin/false", -1, "novator_lib:<digits> UPDTExecute(<digits>): failed to execute cmd=[/bin/false], ret = 1"},
        // A shell ended by a signal did not finish its command.
        {"kill -9 $$", -1, "novator_lib:<digits> UPDTExecute(<digits>): failed to execute cmd=[kill -9 $$], ret = 137"},
    };
    for (const Case &c : cases) {
        size_t mark = SyslogMark();
        EXPECT_EQ(UPDTExecute(c.szCmd), c.ret) << c.szCmd;
        if (c.szLog != nullptr) {
            EXPECT_TRUE(SyslogHas(mark, c.szLog));
        } else {
            EXPECT_TRUE(SyslogTextsSince(mark).empty()) << c.szCmd;
        }
    }
}

TEST(Execute, NullLogsNothing)
{
    size_t mark = SyslogMark();
    EXPECT_EQ(UPDTExecute(nullptr), -1);
    EXPECT_TRUE(SyslogTextsSince(mark).empty());
}

TEST(Execute, RunsInTheCallersDirectory)
{
    MkdirP("/volume1/upd@te");
    ASSERT_EQ(chdir("/volume1/upd@te"), 0);
    EXPECT_EQ(UPDTExecute("/bin/touch here"), 0);
    EXPECT_TRUE(FileExists("/volume1/upd@te/here"));
}
