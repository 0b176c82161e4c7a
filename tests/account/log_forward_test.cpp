// Forwarding of events to the local syslog forwarder, and the user name of a
// record.
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/log_fixture.h"
#include "orva/base.h"
#include "orva/log_user.h"
#include "sandbox/harness.h"
#include "sandbox/stream_listener_harness.h"

using namespace orvatest;
using namespace logtest;

namespace {

// Fixes the time zone, since frames carry local time, and turns forwarding on. Tests that want it
// off write the settings file again.
class LogForward : public ::testing::Test {
protected:
    void SetUp() override
    {
        PinZone();
        WriteEventsFiles();
        WriteFile("/etc/orvasyslog.conf", "server_enable=\"yes\"\n");
    }
};

// Formats a time as the frame does: local time to the second, without a zone offset.
std::string LocalIso(time_t t)
{
    char sz[64];
    struct tm tmLocal;
    localtime_r(&t, &tmLocal);
    strftime(sz, sizeof(sz), "%Y-%m-%dT%H:%M:%S", &tmLocal);
    return sz;
}

// Sends one event and returns the one frame received; the text before the
// zero padding must be head + one of the times around the call + tail.
void ExpectFrame(int logClass, int level, const char *szArg1, const std::string &head, const std::string &tail)
{
    // The listener must stand before the event is logged, because ORVALogSet1 connects during the
    // call and fails if nobody listens.
    StreamListener listener;
    time_t t0 = time(nullptr);
    ASSERT_EQ(0, ORVALogSet1(logClass, level, 0x11800602, szArg1, "md0", nullptr, nullptr));
    time_t t1 = time(nullptr);
    std::vector<std::string> frames = listener.Connections(1);
    ASSERT_EQ(1u, frames.size());
    const std::string &f = frames[0];
    ASSERT_EQ(1024u, f.size());
    std::string text = f.substr(0, f.find('\0'));
    // A frame is always 1024 bytes long, and what follows the text must be zeros to the end.
    EXPECT_EQ(std::string(1024 - text.size(), '\0'), f.substr(text.size()));
    bool fMatch = false;
    // The clock may tick during the call, so each second from t0 to t1 is accepted as the time in
    // the frame.
    for (time_t t = t0; t <= t1; t++) {
        fMatch = fMatch || text == head + LocalIso(t) + tail;
    }
    EXPECT_TRUE(fMatch) << text;
}

TEST_F(LogForward, FramesOfLevelsAndClasses)
{
    // The number in brackets is the syslog priority, facility times 8 plus severity. Level 2 gives
    // 8 + 4 = 12, level 1 gives 8 + 6 = 14 and level 3 gives 8 + 3 = 11. Level 7 gives 7, with no
    // facility added. Class 8 has no name, which leaves two blanks in a row.
    ExpectFrame(1, 2, "V1", "<12>", " System Volume V1 created on md0");
    ExpectFrame(3, 1, "V1", "<14>", " Connection Volume V1 created on md0");
    ExpectFrame(5, 3, "V1", "<11>", " Backup Volume V1 created on md0");
    ExpectFrame(8, 2, "V1", "<12>", "  Volume V1 created on md0");
    ExpectFrame(6, 7, "V1", "<7>", " UsbCopy Volume V1 created on md0");
}

TEST_F(LogForward, LongSentenceIsCutAt1023Bytes)
{
    std::string arg(1100, 'L');
    StreamListener listener;
    ASSERT_EQ(0, ORVALogSet1(1, 1, 0x11800602, arg.c_str(), "md0", nullptr, nullptr));
    std::vector<std::string> frames = listener.Connections(1);
    ASSERT_EQ(1u, frames.size());
    ASSERT_EQ(1024u, frames[0].size());
    EXPECT_EQ('\0', frames[0][1023]);
    EXPECT_EQ(std::string::npos, frames[0].substr(0, 1023).find('\0'));
    // Offsets 1019 to 1022 are the last text bytes. They are still part of the long argument, so
    // the end of the sentence was cut and the last byte kept for the NUL.
    EXPECT_EQ("LLLL", frames[0].substr(1019, 4));
}

TEST_F(LogForward, ForwardingOffMakesNoConnection)
{
    WriteFile("/etc/orvasyslog.conf", "server_enable=\"no\"\n");
    StreamListener listener;
    ASSERT_EQ(0, ORVALogSet1(1, 1, 0x11800602, "V1", "md0", nullptr, nullptr));
    // Leaves a late connection 100 ms to show up before the count is read.
    usleep(100000);
    EXPECT_EQ(0u, listener.Accepted());
}

TEST_F(LogForward, FailuresAreReportedAndTheRecordIsStored)
{
    size_t m = SyslogMark();
    // Without a listener the call returns -1, yet the record has been written, as the export below
    // shows. A caller must not log the event again because of this result.
    EXPECT_EQ(-1, ORVALogSet1(1, 1, 0x11800602, "V1", "md0", nullptr, nullptr));
    EXPECT_TRUE(SyslogHas(m, "log_syslog_send:<digits> Error connecting to target server: No such file or directory"));
    EXPECT_TRUE(SyslogHas(m, "log_set1_named:<digits> Fail to send syslog to remote server."));

    StreamListener listener;
    size_t m2 = SyslogMark();
    // This event has no text, so the call fails before it connects. Its record is in the log file
    // all the same, while the export leaves it out.
    EXPECT_EQ(-1, ORVALogSet1(1, 1, 0x11800699, "no text", nullptr, nullptr, nullptr));
    EXPECT_TRUE(SyslogHas(m2, "log_set1_named:<digits> Fail to convert event key."));
    EXPECT_EQ(0u, listener.Accepted());

    ASSERT_EQ(0, ORVALogFileExport("/var/log/orvasys.log", "/tmp/out.txt", "enu"));
    EXPECT_EQ((std::vector<std::string>{"Volume V1 created on md0"}), Sentences(ReadFile("/tmp/out.txt")));
    std::string file = ReadFile("/var/log/orvasys.log");
    EXPECT_NE(std::string::npos, file.find("no text"));
}

TEST_F(LogForward, SocketWriteRefusesMissingFields)
{
    ORVALOGSYSLOGMSG msg = {1, 6, "t", nullptr, "s"};
    OLIBCErrSet(0);
    // The descriptor is invalid as well, but the error is 0x0D00, that of a bad argument: the null
    // field is found before anything is written.
    EXPECT_EQ(-1, ORVALogSyslogSocketWrite(-1, &msg));
    EXPECT_EQ(0x0D00u, OLIBCErrGet());
    EXPECT_EQ(-1, ORVALogSyslogSend(1, 1, nullptr));
    char sz[32];
    // For a class without a name the buffer is set to an empty string, so it can be used even
    // after the -1.
    EXPECT_EQ(-1, ORVALogClassName(8, sz, sizeof(sz)));
    EXPECT_STREQ("", sz);
    EXPECT_EQ(0, ORVALogClassName(4, sz, sizeof(sz)));
    EXPECT_STREQ("CurrentConnection", sz);
    EXPECT_EQ(0, ORVALogClassName(7, sz, sizeof(sz)));
    EXPECT_STREQ("NetworkBackup", sz);
}

TEST_F(LogForward, RecordCarriesTheUserNameOfTheEnvironment)
{
    // Forwarding is turned off so that the call can return 0 without a listener.
    WriteFile("/etc/orvasyslog.conf", "server_enable=\"no\"\n");
    setenv("USERNAME", "alice", 1);
    ASSERT_EQ(0, ORVALogSet1(1, 1, 0x11800602, "V1", "md0", nullptr, nullptr));
    ASSERT_EQ(0, ORVALogFileExport("/var/log/orvasys.log", "/tmp/out.txt", "enu"));
    std::vector<std::string> lines = Lines(ReadFile("/tmp/out.txt"));
    ASSERT_EQ(1u, lines.size());
    // The tabs on both sides make sure that alice fills the whole field right after the program
    // name.
    EXPECT_NE(std::string::npos, lines[0].find(std::string("\t") + program_invocation_short_name + "\talice\t"));
}

}  // namespace
