// Progress of a running resize, read while the resize tool runs.
#include <time.h>

#include <string>

#include "orva/base.h"
#include "sandbox/harness.h"

using namespace orvatest;

namespace {

// A stand-in program that prints out and exits with the status.
FakeProgram Prints(const std::string &out, int exitCode = 0)
{
    FakeProgram prog;
    prog.out = out;
    prog.exitCode = exitCode;
    return prog;
}

double Now()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

const char kResizeRunning[] = "  PID TTY      STAT   TIME COMMAND\n  812 ?        D      0:03 resize2fs -p /dev/vg1/volume_1\n";
const char kNoResize[] = "  PID TTY      STAT   TIME COMMAND\n    1 ?        S      0:01 init\n";

}  // namespace

TEST(FSExpandProgress, ReadsThePercentage)
{
    InstallFakeProgram("/bin/ps", Prints(kResizeRunning));
    WriteFile("/tmp/resize2fs.progress.vg1.volume_1", "42.5\n");
    float fl = -1;
    ASSERT_EQ(ORVAFSExpandProgressGet("/dev/vg1/volume_1", &fl), 0);
    EXPECT_FLOAT_EQ(fl, 42.5f);
    // Only seven characters are read.
    WriteFile("/tmp/resize2fs.progress.md2", "12.345678");
    ASSERT_EQ(ORVAFSExpandProgressGet("/dev/md2", &fl), 0);
    EXPECT_FLOAT_EQ(fl, 12.3456f);
}

TEST(FSExpandProgress, NoResizeRunning)
{
    InstallFakeProgram("/bin/ps", Prints(kNoResize));
    WriteFile("/tmp/resize2fs.progress.md2", "50\n");
    float fl = -1;
    double start = Now();
    EXPECT_EQ(ORVAFSExpandProgressGet("/dev/md2", &fl), -1);
    double elapsed = Now() - start;
    EXPECT_EQ(fl, 0.0f);
    EXPECT_EQ(FakeProgramCalls("/bin/ps").size(), 5u);  // five checks, four sleeps
    EXPECT_GE(elapsed, 3.9);
    EXPECT_LT(elapsed, 6.0);
}

TEST(FSExpandProgress, FailedReadsAreBounded)
{
    // A resize runs (perhaps of another device) but this device's progress
    // cannot be read: the wait ends.
    InstallFakeProgram("/bin/ps", Prints(kResizeRunning));
    WriteFile("/tmp/resize2fs.progress.md2", "-3\n");
    float fl = -1;
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVAFSExpandProgressGet("/dev/md2", &fl), -1);
    EXPECT_EQ(fl, 0.0f);
    EXPECT_EQ(FakeProgramCalls("/bin/ps").size(), 5u);
    EXPECT_TRUE(SyslogHas(mark, "fs_expand_progress:<digits> percent is illegal after fget and atof, progress "
                                "file /tmp/resize2fs.progress.md2, percent=-3.000000, errno=<any>"));

    OLIBCErrSet(0);
    EXPECT_EQ(ORVAFSExpandProgressGet(nullptr, &fl), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_EQ(ORVAFSExpandProgressGet("/dev/md2", nullptr), -1);
}
