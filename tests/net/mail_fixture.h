// Fixtures of the mail tests: host box7 on a private network, the stand-in
// clock on 5 March 2024 09:05:07 (UTC), the settings files, templates, the
// event texts and a reader of the event log.
#ifndef ORVA_TEST_MAIL_FIXTURE_H
#define ORVA_TEST_MAIL_FIXTURE_H

#include <glob.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "net_harness.h"
#include "orva/base.h"
#include "orva/mail.h"
#include "sandbox/clock_harness.h"
#include "sandbox/harness.h"

namespace mailtest {

constexpr const char *kTemplate = "/usr/orva/orvaman/webman/texts/enu/mails";
constexpr const char *kSection =
    "[DiskFull]\n"
    "Category:Storage\n"
    "Subject: Disk %HOSTNAME% full\n"
    "\n"
    "Volume 1 on %HOSTNAME%\n";

inline void HostAndClock()
{
    nettest::PrivateNetwork();
    ASSERT_EQ(0, sethostname("box7", 4));
    setenv("TZ", "UTC0", 1);
    tzset();
    struct tm tmWhen = {};
    tmWhen.tm_year = 2024 - 1900;
    tmWhen.tm_mon = 2;
    tmWhen.tm_mday = 5;
    tmWhen.tm_hour = 9;
    tmWhen.tm_min = 5;
    tmWhen.tm_sec = 7;
    orvatest::SetWallClock(timegm(&tmWhen));
    orvatest::WriteFile("/usr/orva/orvasdk/texts/enu/events",
                        "[11000000]\n11000003=Error\n[11100000]\n11100800=Mail: @1\n");
}

// The sentences of the class-1 event log, with the level field first.
inline std::vector<std::string> Events()
{
    std::vector<std::string> out;
    if (ORVALogGet1(1, "/tmp/events.txt", "enu") != 0) {
        return out;
    }
    std::string text = orvatest::ReadFile("/tmp/events.txt");
    unlink("/tmp/events.txt");
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = text.substr(start, end - start);
        out.push_back(line.substr(0, line.find('\t')) + " " + line.substr(line.rfind('\t') + 1));
    }
    return out;
}

// The raw bytes of the class-1 event log ("" when none).
inline std::string EventLogBytes()
{
    char szPath[64];
    if (ORVALogFilePathGet(1, szPath, sizeof(szPath)) != 0 || !orvatest::FileExists(szPath)) {
        return "";
    }
    return orvatest::ReadFile(szPath);
}

inline std::vector<std::string> WorkFilesLeft()
{
    std::vector<std::string> out;
    glob_t g;
    if (glob("/tmp/tempmail*", 0, nullptr, &g) == 0) {
        for (size_t i = 0; i < g.gl_pathc; ++i) {
            out.emplace_back(g.gl_pathv[i]);
        }
    }
    globfree(&g);
    return out;
}

// The processes other than this one with a descriptor on path.
inline std::vector<pid_t> OtherHolders(const std::string &path)
{
    std::vector<pid_t> pids;
    glob_t g;
    if (glob("/proc/[0-9]*/fd/*", 0, nullptr, &g) == 0) {
        for (size_t i = 0; i < g.gl_pathc; ++i) {
            char szTarget[512];
            ssize_t cb = readlink(g.gl_pathv[i], szTarget, sizeof(szTarget) - 1);
            pid_t pid = static_cast<pid_t>(atoi(g.gl_pathv[i] + 6));
            if (cb > 0 && std::string(szTarget, static_cast<size_t>(cb)) == path && pid != getpid()) {
                pids.push_back(pid);
            }
        }
    }
    globfree(&g);
    return pids;
}

// Waits up to ms for a syslog line after the mark that matches the pattern.
inline bool WaitSyslog(size_t mark, const std::string &pattern, int ms)
{
    for (int waited = 0;; waited += 50) {
        for (const std::string &text : orvatest::SyslogTextsSince(mark)) {
            if (orvatest::TextMatches(pattern, text)) {
                return true;
            }
        }
        if (waited >= ms) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace mailtest

#endif
