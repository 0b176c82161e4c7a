// OLIBCProcExecIO's time-out ends the program with everything it started
// in its process group, also when the program itself has ended and only
// what it left running still holds its output.
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "orva/base.h"
#include "sandbox/harness.h"
#include "sandbox/stall_harness.h"

using namespace orvatest;

TEST(ProcExecIOGroup, OutOfTimeEndsTheWholeGroup)
{
    const struct {
        const char *szName;
        const char *szScript;  // writes its own pid (its group's) and its child's
    } rgCase[] = {
        {"ended, a helper holds its output", "sleep 30 & echo $$ $! > /tmp/left; exit 0"},
        {"still running, waiting for its child", "sleep 30 & echo $$ $! > /tmp/left; wait"},
    };
    for (const auto &c : rgCase) {
        SCOPED_TRACE(c.szName);
        unlink("/tmp/left");
        char szSh[] = "/bin/sh";
        char szC[] = "-c";
        std::string script = c.szScript;
        char *rgszArgv[] = {szSh, szC, script.data(), nullptr};
        char *szOut = nullptr;
        OLIBPROCIO io = OLIBPROCIO_INIT;
        io.ppszStdout = &szOut;
        io.ulSecTimeout = 1;
        OLIBCErrSet(0);
        EXPECT_EQ(OLIBCProcExecIO(szSh, rgszArgv, &io), -1);
        EXPECT_EQ(OLIBCErrGet(), 0x2E00u);
        EXPECT_EQ(szOut, nullptr);
        int pgid = 0;
        int pidLeft = 0;
        ASSERT_EQ(sscanf(ReadFile("/tmp/left").c_str(), "%d %d", &pgid, &pidLeft), 2);
        // The program leads a session of its own: nothing of its group stays.
        EXPECT_EQ(GroupLeft(pgid), std::vector<pid_t>{});
        errno = 0;
        EXPECT_TRUE(kill(pidLeft, 0) == -1 && errno == ESRCH);
    }
}
