// The trim of an event-log ring: whole records kept, a wrapped log
// unwrapped in order, a failed trim leaves the log as it was.
#include <sys/stat.h>

#include <string>

#include <gtest/gtest.h>

#include "log_fixture.h"
#include "orva/base.h"
#include "sandbox/harness.h"

using namespace orvatest;
using namespace logtest;

namespace {

const char *kSys = "/var/log/orvasys.log";

class LogTrim : public ::testing::Test {
protected:
    void SetUp() override
    {
        PinZone();
        WriteEventsFiles();
    }
};

}  // namespace

// ORVALogTrim's first argument is a least number of bytes to drop, and the cut moves up to the
// next record boundary, so a record is kept or dropped whole.
TEST_F(LogTrim, KeepsALongRecordWhole)
{
    // A record carries 33 bytes besides its a1 text, so a text of 100 - 33 bytes makes a record of
    // 100.
    std::string rA = RecordBytes({.id = kSentenceId, .a1 = std::string(100 - 33, 'a')});
    std::string rB = RecordBytes({.id = kSentenceId, .a1 = std::string(300 - 33, 'b')});
    std::string rC = RecordBytes({.id = kSentenceId, .a1 = std::string(100 - 33, 'c')});
    ASSERT_EQ(300u, rB.size());
    WriteFile(kSys, Header(16, 16 + 500) + rA + rB + rC, 0600);
    mode_t old = umask(022);
    // Dropping 50 bytes costs all 100 of rA, and the end in the header falls from 516 to 416.
    ASSERT_EQ(0, ORVALogTrim(50, kSys));
    // The second umask call both reads the mask the trim left and restores the test's own.
    EXPECT_EQ(022u, umask(old));
    std::string file = ReadFile(kSys);
    EXPECT_EQ(Header(16, 16 + 400) + rB + rC, file);
    EXPECT_EQ(0600u, FileMode(kSys));
}

TEST_F(LogTrim, WrappedLogKeepsNewerRecordsInOrder)
{
    std::string n1 = RecordBytes({.id = kSentenceId, .a1 = "n1"});
    std::string o1 = RecordBytes({.id = kSentenceId, .a1 = "o1"});
    std::string o2 = RecordBytes({.id = kSentenceId, .a1 = "o2"});
    // The ring has wrapped: n1 lies before the start offset, and the ten filler bytes separate the
    // newest record from the oldest. Read in order it is o1, o2, n1.
    uint32_t start = 16 + static_cast<uint32_t>(n1.size()) + 10;
    WriteFile(kSys,
              Header(start, 16 + static_cast<uint32_t>(n1.size())) + n1 + std::string(10, 'F') + o1 + o2 + kMarker,
              0600);
    ASSERT_EQ(0, ORVALogTrim(1, kSys));
    EXPECT_EQ(Header(16, 16 + static_cast<uint32_t>(o2.size() + n1.size())) + o2 + n1, ReadFile(kSys));
}

TEST_F(LogTrim, FailureLeavesTheLogAsItWas)
{
    std::string file = Header(16, 316) + Rec100("r1") + Rec100("r2") + Rec100("r3");
    for (FkOp op : {FK_OP_WRITE, FK_OP_FSYNC, FK_OP_RENAME}) {
        WriteFile(kSys, file, 0600);
        FaultAdd(op, std::string(kSys) + ".*", 1);
        EXPECT_EQ(-1, ORVALogTrim(150, kSys)) << op;
        FaultClearAll();
        EXPECT_EQ(file, ReadFile(kSys)) << op;
        // The last grep exits with 1 when it finds no line, so this proves that no side file was
        // left by the log.
        EXPECT_EQ(1, RunProgram({"/bin/sh", "-c", "ls /var/log | grep -v '^orvasys.log$' | grep orvasys"}) >> 8);
    }
    WriteFile(kSys, file, 0600);
    ASSERT_EQ(0, ORVALogTrim(150, kSys));
    EXPECT_EQ(Header(16, 116) + Rec100("r3"), ReadFile(kSys));
}
