/*
 * Replaces service scripts and a few tools with recorders, and starts real processes for tests to
 * find, signal and watch. What happens in other processes comes back through journal files below
 * "/.sandbox", one line per event, which the reading functions split into lines. Starting
 * functions return only once the new process is ready, and checks on processes poll or pause
 * because signals take effect with a delay.
 */
#include "sandbox/service_harness.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace orvatest {

namespace {

const char kRcD[] = "/usr/orva/etc/rc.d/";
const char kJournal[] = "/.sandbox/service_journal";
const char kHupJournal[] = "/.sandbox/hup_journal";

std::string BaseName(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A bare name means a script in the rc.d folder: "S80samba.sh" becomes
// "/usr/orva/etc/rc.d/S80samba.sh". A tool from elsewhere must be given with its path, since
// "killall" alone would land in rc.d too.
std::string FullPath(const std::string &nameOrPath)
{
    return nameOrPath.find('/') == std::string::npos ? kRcD + nameOrPath : nameOrPath;
}

void Lay(const std::string &path, int exitCode, const std::map<unsigned, int> &exitN, const std::string &shell = "")
{
    FakeProgram cfg;
    cfg.exitCode = exitCode;
    cfg.exitN = exitN;
    const std::string name = BaseName(path);
    // The call is journaled before `shell` runs, so it is on record even when that text exits
    // early. With arguments the line reads "S80samba.sh restart", without them just "S80samba.sh",
    // with no trailing space.
    cfg.script = "if [ $# -gt 0 ]; then echo \"" + name + " $*\"; else echo \"" + name + "\"; fi >> " +
                 std::string(kJournal) + "\n" + shell + "\n";
    InstallFakeProgram(path, cfg);
}

// A last line without a line feed still counts, and a final line feed adds no empty entry: "a\nb"
// and "a\nb\n" both give two lines. Empty lines in between are kept.
std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string::npos) {
            eol = text.size();
        }
        lines.push_back(text.substr(pos, eol - pos));
        pos = eol + 1;
    }
    return lines;
}

// Gives "" when the process no longer exists, so a caller can compare the result without checking
// first.
std::string Comm(pid_t pid)
{
    std::string comm;
    const std::string path = "/proc/" + std::to_string(pid) + "/comm";
    if (FileExists(path)) {
        comm = ReadFile(path);
        if (!comm.empty() && comm.back() == '\n') {
            comm.pop_back();
        }
    }
    return comm;
}

// Filled before the handler is installed, because formatting text inside a signal handler is not
// safe. The line feed counts too, so a tag of up to 62 characters fits whole.
char g_szHupTag[64];

// Uses only calls allowed in a signal handler, and puts errno back for the code it interrupted.
// O_APPEND lets several recorders share the journal without overwriting each other's lines.
void OnHup(int)
{
    const int saved = errno;
    const int fd = open(kHupJournal, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) {
        (void)!write(fd, g_szHupTag, strlen(g_szHupTag));
        close(fd);
    }
    errno = saved;
}

}  // namespace

const std::vector<std::string> &ServiceStandInPaths()
{
    static const std::vector<std::string> s_paths = [] {
        std::vector<std::string> paths;
        for (const char *szName :
             {"S81atalk.sh", "S80samba.sh", "S99ftpd.sh", "S99sftpd.sh", "S86orvadms.sh", "S66orvaindexd.sh",
              "S82surveillance.sh", "S23orvalogd.sh", "S20pgsql.sh", "S21mysql.sh", "S97apache-sys.sh",
              "S97apache-user.sh", "S97apache-webdav.sh", "S55cupsd.sh", "S56gcpd.sh", "S04crond.sh",
              "S77orvamkthumbd.sh", "S88orvamkflvd.sh", "S83nfsd.sh", "S99avahi.sh", "S13orvarelayd.sh",
              "S78iscsitrg.sh", "S11nslcd.sh", "S10slapd.sh", "S84rsyncd.sh", "S85orvanetbkpd.sh", "S95sshd.sh"}) {
            paths.push_back(std::string(kRcD) + szName);
        }
        for (const char *szPath : {"/usr/bin/killall", "/usr/sbin/exportfs", "/usr/orva/bin/backup_taskcancel_all",
                                   "/usr/orva/bin/orvasshdutils"}) {
            paths.push_back(szPath);
        }
        return paths;
    }();
    return s_paths;
}

void InstallServiceStandIns()
{
    for (const std::string &path : ServiceStandInPaths()) {
        Lay(path, 0, {});
    }
    ServiceJournalClear();
}

void SetServiceExit(const std::string &nameOrPath, int exitCode, const std::map<unsigned, int> &exitN,
                    const std::string &shell)
{
    Lay(FullPath(nameOrPath), exitCode, exitN, shell);
}

std::vector<std::string> ServiceJournal()
{
    return FileExists(kJournal) ? Lines(ReadFile(kJournal)) : std::vector<std::string>();
}

void ServiceJournalClear()
{
    unlink(kJournal);
}

void InstallProcessList(const std::vector<std::string> &extraLines)
{
    FakeProgram cfg;
    for (const std::string &line : extraLines) {
        cfg.out += line + "\n";
    }
    cfg.noStdin = true;
    // Lists the processes really running, so those from StartNamed show up. The NUL bytes between
    // arguments become spaces; a process with an empty command line is shown by its name in
    // brackets, and one that ends during the loop is skipped. User, size and state are fixed text,
    // not read from the process.
    cfg.script =
        "for d in /proc/[0-9]*; do\n"
        "  p=${d#/proc/}\n"
        "  c=$(tr '\\000' ' ' < \"$d/cmdline\" 2>/dev/null)\n"
        "  if [ -z \"$c\" ]; then read -r n < \"$d/comm\" 2>/dev/null || continue; c=\"[$n]\"; fi\n"
        "  echo \"  $p root 1200 S $c\"\n"
        "done\n"
        "exit 0\n";
    InstallFakeProgram("/bin/ps", cfg);
}

namespace {

// The first word of the command line ("" while the program is not yet in
// place: between fork and exec, and inside exec before its arguments are).
std::string FirstArg(pid_t pid)
{
    std::string text;
    const int fd = open(("/proc/" + std::to_string(pid) + "/cmdline").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        char buf[512];
        ssize_t cb;
        while ((cb = read(fd, buf, sizeof(buf))) > 0) {
            text.append(buf, static_cast<size_t>(cb));
        }
        close(fd);
    }
    return text.substr(0, text.find('\0'));
}

// Runs a copy of "/bin/sleep" under the wanted name, so that both the kernel's name for it and its
// command line match. With fChild the process is the caller's own child, which the caller must
// wait for; otherwise a middle process forks it and exits, leaving it an orphan whose pid comes
// back through the pipe.
pid_t StartNamed(const std::string &name, const std::string &argv0, bool fChild)
{
    const std::string path = "/tmp/bin/" + name;
    if (!FileExists(path)) {
        MkdirP("/tmp/bin");
        EXPECT_EQ(RunProgram({"/bin/cp", "/bin/sleep", path}), 0);
    }
    const std::string arg0 = argv0.empty() ? name : argv0;
    int rgfd[2];
    if (pipe(rgfd) != 0) {
        ADD_FAILURE() << "pipe";
        return -1;
    }
    const pid_t mid = fork();
    if (mid == 0) {
        const pid_t pid = fChild ? 0 : fork();
        if (pid == 0) {
            close(rgfd[0]);
            close(rgfd[1]);
            // The argument to sleep: a process no test kills ends by itself after a minute.
            execl(path.c_str(), arg0.c_str(), "60", static_cast<char *>(nullptr));
            _exit(127);
        }
        (void)!write(rgfd[1], &pid, sizeof(pid));
        _exit(0);
    }
    close(rgfd[1]);
    pid_t pid = mid;
    if (!fChild) {
        EXPECT_EQ(read(rgfd[0], &pid, sizeof(pid)), static_cast<ssize_t>(sizeof(pid)));
        // Collects the middle process, so it does not stay behind as a zombie of the test.
        waitpid(mid, nullptr, 0);
    }
    close(rgfd[0]);
    // Ready once it runs as the program, as a reader of either finds it: its
    // name ("comm", which exec sets before the arguments are in place) and
    // its command line.
    const std::string comm = name.substr(0, 15);
    for (int i = 0; i < 1000 && (Comm(pid) != comm || FirstArg(pid) != arg0); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(Comm(pid), comm) << "process " << pid << " not running as " << name << " after 10 s";
    EXPECT_EQ(FirstArg(pid), arg0) << "process " << pid << " not running as " << name << " after 10 s";
    return pid;
}

}  // namespace

pid_t StartNamedProcess(const std::string &name, const std::string &argv0)
{
    return StartNamed(name, argv0, false);
}

pid_t StartNamedChild(const std::string &name, const std::string &argv0)
{
    return StartNamed(name, argv0, true);
}

// Polls for up to 2 seconds. Signal 0 still reaches a zombie, so a process from StartNamedChild
// counts as gone only after the caller has waited for it.
bool ProcessGone(pid_t pid)
{
    for (int i = 0; i < 200; ++i) {
        if (kill(pid, 0) != 0 && errno == ESRCH) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

bool ProcessAlive(pid_t pid)
{
    // Gives a signal sent just before the call time to take effect.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    if (!FileExists(path)) {
        return false;
    }
    // "<pid> (<comm>) <state> ...": the state follows the last ")".
    const std::string stat = ReadFile(path);
    // A name may itself hold ")", hence the search from the end: in "42 (a) b) S" the last one is
    // at index 8 and the state at 10. Zombies (Z) and dead processes (X) do not count as alive.
    const size_t paren = stat.rfind(')');
    return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] != 'Z' && stat[paren + 2] != 'X';
}

pid_t StartHupRecorder(const std::string &tag, const std::string &pidFile)
{
    int rgfd[2];
    if (pipe(rgfd) != 0) {
        ADD_FAILURE() << "pipe";
        return -1;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        snprintf(g_szHupTag, sizeof(g_szHupTag), "%s\n", tag.c_str());
        struct sigaction sa;
        memset(&sa, 0, sizeof(sa));
        sa.sa_handler = OnHup;
        sa.sa_flags = SA_RESTART;
        sigaction(SIGHUP, &sa, nullptr);
        (void)!write(rgfd[1], "r", 1);
        for (;;) {
            pause();
        }
    }
    char ch = 0;
    EXPECT_EQ(read(rgfd[0], &ch, 1), 1);
    close(rgfd[0]);
    close(rgfd[1]);
    if (!pidFile.empty()) {
        WriteFile(pidFile, std::to_string(pid) + "\n", 0644);
    }
    return pid;
}

std::vector<std::string> HupJournal(size_t cExpected)
{
    auto read = [] { return FileExists(kHupJournal) ? Lines(ReadFile(kHupJournal)) : std::vector<std::string>(); };
    // With nothing expected there is no count to wait for, so a fixed pause gives an unwanted
    // signal time to show up.
    if (cExpected == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return read();
    }
    std::vector<std::string> tags;
    // Stops as soon as enough tags are there, or after about 2 seconds with what has come, so the
    // caller still has to check the result. A surplus signal arriving later is not seen.
    for (int i = 0; i < 200 && (tags = read()).size() < cExpected; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return tags;
}

void KillJournalStart()
{
    WriteFile("/.sandbox/kill_journal", "");
}

// Call KillJournalStart first, since the file is read without checking that it exists. A line "412
// 15" becomes the pair {412, 15}; lines without two numbers are skipped.
std::vector<std::pair<pid_t, int>> KillJournal()
{
    std::vector<std::pair<pid_t, int>> sent;
    for (const std::string &line : Lines(ReadFile("/.sandbox/kill_journal"))) {
        int pid = 0;
        int sig = 0;
        if (sscanf(line.c_str(), "%d %d", &pid, &sig) == 2) {
            sent.emplace_back(pid, sig);
        }
    }
    return sent;
}

}  // namespace orvatest
