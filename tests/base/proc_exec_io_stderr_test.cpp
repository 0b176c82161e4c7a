// OLIBCProcExecIO's choices for standard error: discarded, joined to the
// output, captured.
#include <stdlib.h>

#include <string>
#include <vector>

#include "orva/base.h"
#include "sandbox/harness.h"

using namespace orvatest;

namespace {

// Prints to both streams in a known order, then exits with status 3.
char kSh[] = "/bin/sh";
char kDashC[] = "-c";
char kScript[] = "printf 'out1\\n'; printf 'err1\\n' >&2; printf 'out2\\n'; printf 'err2\\n' >&2; exit 3";
char *const kArgv[] = {kSh, kDashC, kScript, nullptr};

}  // namespace

TEST(ProcExecIOStderr, DiscardedJoinedOrCaptured)
{
    // Default: the error output is dropped.
    char *szOut = nullptr;
    OLIBPROCIO io = OLIBPROCIO_INIT;
    io.ppszStdout = &szOut;
    ASSERT_EQ(OLIBCProcExecIO(kSh, kArgv, &io), 3);
    EXPECT_STREQ(szOut, "out1\nout2\n");
    free(szOut);

    // Joined into a file, in the order written.
    io = OLIBPROCIO_INIT;
    io.szStdoutFile = "/tmp/joined";
    io.iStderr = OLIB_PROC_STDERR_JOIN;
    ASSERT_EQ(OLIBCProcExecIO(kSh, kArgv, &io), 3);
    EXPECT_EQ(ReadFile("/tmp/joined"), "out1\nerr1\nout2\nerr2\n");

    // Joined into the captured text.
    szOut = nullptr;
    io = OLIBPROCIO_INIT;
    io.ppszStdout = &szOut;
    io.iStderr = OLIB_PROC_STDERR_JOIN;
    ASSERT_EQ(OLIBCProcExecIO(kSh, kArgv, &io), 3);
    EXPECT_STREQ(szOut, "out1\nerr1\nout2\nerr2\n");
    free(szOut);

    // Captured apart, with or without the output; a silent stream gives "".
    char *szErr = nullptr;
    io = OLIBPROCIO_INIT;
    io.iStderr = OLIB_PROC_STDERR_CAPTURE;
    io.ppszStderr = &szErr;
    ASSERT_EQ(OLIBCProcExecIO(kSh, kArgv, &io), 3);
    EXPECT_STREQ(szErr, "err1\nerr2\n");
    free(szErr);

    char kTrue[] = "/bin/true";
    char *const argvTrue[] = {kTrue, nullptr};
    szOut = nullptr;
    szErr = nullptr;
    io.ppszStdout = &szOut;
    ASSERT_EQ(OLIBCProcExecIO(kTrue, argvTrue, &io), 0);
    ASSERT_NE(szOut, nullptr);
    ASSERT_NE(szErr, nullptr);
    EXPECT_STREQ(szOut, "");
    EXPECT_STREQ(szErr, "");
    free(szOut);
    free(szErr);
}

TEST(ProcExecIOStderr, BadChoicesAreRefused)
{
    OLIBPROCIO io = OLIBPROCIO_INIT;
    io.iStderr = OLIB_PROC_STDERR_CAPTURE;  // nowhere to put it
    OLIBCErrSet(0);
    EXPECT_EQ(OLIBCProcExecIO(kSh, kArgv, &io), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    io.iStderr = 7;
    EXPECT_EQ(OLIBCProcExecIO(kSh, kArgv, &io), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
}
