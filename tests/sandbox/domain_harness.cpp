#include "sandbox/domain_harness.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "sandbox/account_harness.h"
#include "sandbox/harness.h"

namespace orvatest {

void WriteDomainMember(const DomainMember &m)
{
    DomainSettings settings;
    settings.runsamba = m.runSamba ? "yes" : "no";
    WriteDomainSettings(settings);
    std::string global = "[global]\n\tsecurity=" + m.security + "\n\trealm=" + m.realm + "\n\tworkgroup=" +
                         m.workgroup + "\n";
    if (!m.passwordServer.empty()) {
        global += "\tpassword server=" + m.passwordServer + "\n";
    }
    WriteFile("/usr/orva/etc/smb.conf", global + "[public]\n\tpath=/volume1/public\n", 0644);
    MkdirP("/usr/orva/etc/private", 0700);
}

void InstallDomainTool(const std::string &name, const std::string &script, unsigned sleepMs)
{
    FakeProgram cfg;
    cfg.script = script;
    cfg.sleepMs = sleepMs;
    const std::string path = name[0] == '/' ? name : "/usr/orva/bin/" + name;
    InstallFakeProgram(path, cfg);
    // Without an exit file the stand-in exits with the script's status.
    std::string dir = path;
    for (char &c : dir) {
        c = c == '/' ? '_' : c;
    }
    unlink(("/.sandbox/fakebin/" + dir + "/exit").c_str());
}

std::vector<std::vector<std::string>> ToolCallArgs(const std::string &path)
{
    std::vector<std::vector<std::string>> calls;
    for (const FakeCall &call : FakeProgramCalls(path)) {
        calls.emplace_back(call.argv.begin() + 1, call.argv.end());
    }
    return calls;
}

namespace {

// The wall clock may stand still in a test: waits use the monotonic one.
time_t MonotonicSeconds()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec;
}

}  // namespace

int ReapFetch(const std::string &pidFile, int timeoutSec)
{
    const time_t tEnd = MonotonicSeconds() + timeoutSec;
    for (;;) {
        // The pid file may still hold a pid of an earlier fetch for a moment:
        // only a child of this process is waited for by its pid.
        // Read without the harness's reader: the file may go at any moment
        // (and what was planted there may be a FIFO or a link).
        pid_t pidHeld = -1;
        const int fd = open(pidFile.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        if (FILE *fp = fd >= 0 ? fdopen(fd, "r") : nullptr) {
            long lPid = -1;
            pidHeld = fscanf(fp, "%ld", &lPid) == 1 ? static_cast<pid_t>(lPid) : -1;
            fclose(fp);
        } else if (fd >= 0) {
            close(fd);
        }
        int status = 0;
        pid_t pid = pidHeld > 0 ? waitpid(pidHeld, &status, WNOHANG) : -1;
        if (pid < 0) {
            pid = waitpid(-1, &status, WNOHANG);
        }
        if (pid > 0) {
            // The fetch removes its pid file before it returns.
            return WIFEXITED(status) && !FileExists(pidFile) ? WEXITSTATUS(status) : -1;
        }
        if ((pid < 0 && errno == ECHILD) || MonotonicSeconds() > tEnd) {
            return -1;
        }
        usleep(10000);
    }
}

std::string TestparmGlobal(const std::string &file, const std::string &name)
{
    std::string out;
    RunProgram({"/usr/bin/testparm", "-s", "--section-name=global", "--parameter-name=" + name, file}, &out);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) {
        out.pop_back();
    }
    return out;
}

std::map<std::string, std::string> TestparmGlobals(const std::string &file)
{
    std::string out;
    std::map<std::string, std::string> values;
    if (RunProgram({"/bin/sh", "-c", "exec /usr/bin/testparm -s -v --section-name=global \"$0\" 2>/dev/null", file},
                   &out) != 0) {
        return values;
    }
    // "\t<name> = <value>" lines, the value possibly empty.
    for (size_t pos = 0, end; (end = out.find('\n', pos)) != std::string::npos; pos = end + 1) {
        const std::string line = out.substr(pos, end - pos);
        const size_t eq = line.find(" = ");
        if (line.empty() || line[0] != '\t' || eq == std::string::npos) {
            continue;
        }
        std::string value = line.substr(eq + 3);
        while (!value.empty() && value.back() == ' ') {
            value.pop_back();
        }
        values[line.substr(1, eq - 1)] = value;
    }
    return values;
}

}  // namespace orvatest
