// A lowered log limit with several writers: each measures the excess on the
// file it holds under the log's lock, so a log another writer has trimmed
// loses nothing more, and every record written stands.
#include <errno.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "log_fixture.h"
#include "orva/base.h"
#include "sandbox/after_call_harness.h"
#include "sandbox/harness.h"
#include "sandbox/sleep_harness.h"

using namespace orvatest;
using namespace logtest;

namespace {

const char *kConn = "/var/log/orvaconn.log";
const char *kOut = "/tmp/export.txt";
constexpr int kOld = 610;

class LogSizeChange : public ::testing::Test {
protected:
    void SetUp() override
    {
        PinZone();
        WriteEventsFiles();
    }
};

// The connection log at 61016 bytes (records "o0" .. "o609" of 100 bytes),
// its limit lowered to 30000.
void LayFullLog()
{
    std::string area;
    for (int i = 0; i < kOld; i++) {
        area += Rec100("o" + std::to_string(i));
    }
    WriteFile(kConn, Header(16, 16 + static_cast<uint32_t>(area.size())) + area, 0600);
    WriteFile("/etc/orvalog.conf", "connlogfilesize_MAX\t=\t\"30000\"\n", 0600);
}

int Write(const std::string &tag)
{
    return ORVALogSet1Named("u", ORVA_LOG_CLASS_CONN, 1, kSentenceId, tag.c_str(), nullptr, nullptr, nullptr);
}

// The tags of the records a reader finds, oldest first.
std::vector<std::string> Tags()
{
    if (ORVALogFileExport(kConn, kOut, "enu") != 0) {
        return {};
    }
    std::vector<std::string> tags;
    for (const std::string &s : Sentences(ReadFile(kOut))) {
        tags.push_back(s.substr(0, s.find('-')));
    }
    return tags;
}

off_t SizeOf(const char *szPath)
{
    struct stat st;
    return stat(szPath, &st) == 0 ? st.st_size : -1;
}

// "o<first>" .. "o609", then the new tags.
std::vector<std::string> Expected(int first, const std::vector<std::string> &fresh)
{
    std::vector<std::string> tags;
    for (int i = first; i < kOld; i++) {
        tags.push_back("o" + std::to_string(i));
    }
    tags.insert(tags.end(), fresh.begin(), fresh.end());
    return tags;
}

}  // namespace

// The second writer measures the log while the first holds it to trim it,
// then waits for its lock: it finds the trimmed log within the limit and
// drops nothing; one after another the same. The trim keeps "o311" ..
// "o609" (29916 bytes), and both records of 40 and 41 bytes fit after them.
TEST_F(LogSizeChange, WriterThatMeasuredBeforeAnotherTrimmedDropsNothingMore)
{
    for (bool fAtOnce : {true, false}) {
        SCOPED_TRACE(fAtOnce ? "at once" : "one after another");
        LayFullLog();
        int second = -99;
        if (fAtOnce) {
            Gated gated([] { return Write("second"); });
            // The first writer's trim has its new file written, not yet in place.
            ReleaseAfterCall("fsync", std::string(kConn) + ".orva-rewrite-*", 1, gated);
            ASSERT_EQ(0, Write("first"));
            EXPECT_TRUE(AfterCallActed());
            second = gated.Result();
        } else {
            ASSERT_EQ(0, Write("first"));
            second = Write("second");
        }
        EXPECT_EQ(0, second);
        EXPECT_EQ(Expected(311, {"first", "second"}), Tags());
        EXPECT_EQ(29997, SizeOf(kConn));
    }
}

// Eight writers at once, ten rounds: every record answered with 0 stands
// once, the log ends within its limit, and what is left of the old records
// are the newest, in order (eight records cost the trimmed log a few more).
// The writers that find the log locked retry at a quarter of their second:
// they still race for it, and ten retries wait 2.5 s, many times the seven
// other writers' work.
TEST_F(LogSizeChange, EightWritersAtOnceLoseNoRecord)
{
    constexpr int kWriters = 8;
    SleepShorten(kShortSecondMs);
    for (int round = 0; round < 10; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        LayFullLog();
        int go[2];
        ASSERT_EQ(0, pipe(go));
        pid_t pids[kWriters];
        for (int w = 0; w < kWriters; w++) {
            pids[w] = fork();
            ASSERT_GE(pids[w], 0);
            if (pids[w] == 0) {
                close(go[1]);
                char c;
                // All start when the parent closes its end.
                (void)!read(go[0], &c, 1);
                _exit(Write("w" + std::to_string(w)) == 0 ? 0 : 1);
            }
        }
        close(go[0]);
        close(go[1]);
        std::vector<std::string> answered;
        for (int w = 0; w < kWriters; w++) {
            int status = 0;
            ASSERT_EQ(pids[w], waitpid(pids[w], &status, 0));
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer " << w;
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
                answered.push_back("w" + std::to_string(w));
            }
        }
        const std::vector<std::string> tags = Tags();
        std::vector<std::string> fresh;
        size_t nOld = 0;
        for (const std::string &tag : tags) {
            if (tag[0] == 'w') {
                fresh.push_back(tag);
            } else {
                EXPECT_TRUE(fresh.empty()) << tag << " after a new record";
                nOld++;
            }
        }
        std::sort(fresh.begin(), fresh.end());
        EXPECT_EQ(answered, fresh);
        ASSERT_GE(nOld, 290u);
        EXPECT_EQ(Expected(kOld - static_cast<int>(nOld), fresh).size(), tags.size());
        EXPECT_EQ(std::vector<std::string>(tags.begin(), tags.begin() + static_cast<long>(nOld)),
                  Expected(kOld - static_cast<int>(nOld), {}));
        EXPECT_LE(SizeOf(kConn), 30000);
    }
}
