// The main of every test program. Outside an appliance root it is the case
// runner: it starts once, then forks each selected test case into a fresh
// root of its own (tests/README.md, "Running the tests"), so a case run by
// hand is as safe as under CTest; inside a root (ORVA_SANDBOX=1) it runs the
// tests as a plain GoogleTest main.
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "sandbox/sandbox_root.h"

namespace {

// Set while the runner re-executes itself with the stand-in kernel preloaded.
const char kRunnerMark[] = "ORVA_CASE_RUNNER";
const char kShardFlag[] = "--orva_shard=";
// Today's per-case limit; ORVA_CASE_TIMEOUT=<seconds> changes it, 0 waits for ever.
const int kDefaultTimeout = 120;

pid_t g_current = -1;

double Now()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

bool HasFlag(int argc, char **argv, const char *const *rgszFlags)
{
    for (int i = 1; i < argc; i++) {
        for (const char *const *psz = rgszFlags; *psz != nullptr; psz++) {
            if (strcmp(argv[i], *psz) == 0) {
                return true;
            }
        }
    }
    return false;
}

// --gtest_list_tests and the help flags run no case: GoogleTest answers them here.
bool NoCases(int argc, char **argv)
{
    static const char *const rgsz[] = {"--gtest_list_tests", "--help", "-h", "-?", "/?", "--gtest_help", nullptr};
    return HasFlag(argc, argv, rgsz);
}

std::string ReadAll(int fd)
{
    std::string out;
    char buf[65536];
    lseek(fd, 0, SEEK_SET);
    ssize_t cb;
    while ((cb = read(fd, buf, sizeof(buf))) > 0) {
        out.append(buf, static_cast<size_t>(cb));
    }
    return out;
}

// GoogleTest lists disabled cases too; it would only skip them.
bool Disabled(const std::string &name)
{
    return name.compare(0, 9, "DISABLED_") == 0 || name.find("/DISABLED_") != std::string::npos;
}

// The full names of the cases the filter selects, as GoogleTest lists them.
std::vector<std::string> SelectedCases()
{
    int fd = static_cast<int>(syscall(SYS_memfd_create, "orva-case-list", MFD_CLOEXEC));
    if (fd < 0) {
        orvaroot::Die("memfd_create");
    }
    fflush(stdout);
    pid_t pid = fork();
    if (pid < 0) {
        orvaroot::Die("fork");
    }
    if (pid == 0) {
        dup2(fd, 1);
        GTEST_FLAG_SET(list_tests, true);
        int rc = RUN_ALL_TESTS();
        fflush(stdout);
        _exit(rc);
    }
    int ws = 0;
    while (waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
    }
    std::string out = ReadAll(fd);
    close(fd);
    if (!WIFEXITED(ws) || WEXITSTATUS(ws) != 0) {
        // No list is no pass: a shard that ran nothing would look green.
        fprintf(stderr, "test runner: listing the cases failed (wait status %#x)\n", ws);
        exit(1);
    }
    std::vector<std::string> names;
    std::string suite;
    size_t pos = 0;
    while (pos < out.size()) {
        size_t eol = out.find('\n', pos);
        std::string line = out.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos);
        pos = eol == std::string::npos ? out.size() : eol + 1;
        if (line.empty()) {
            continue;
        }
        if (line[0] != ' ') {
            suite = line.substr(0, line.find_first_of(" #"));
        } else {
            std::string name = line.substr(2);
            name = name.substr(0, name.find_first_of(" #"));
            if (GTEST_FLAG_GET(also_run_disabled_tests) || (!Disabled(suite) && !Disabled(name))) {
                names.push_back(suite + name);
            }
        }
    }
    return names;
}

// The case's own process, inside its root: runs that one case.
[[noreturn]] void RunCase(const std::string &name)
{
    signal(SIGPIPE, SIG_DFL);
    // The stand-in kernel was loaded outside any root: its state files are
    // the ones of this root.
    auto pfnNewRoot = reinterpret_cast<void (*)()>(dlsym(RTLD_DEFAULT, "orva_fk_new_root"));
    if (pfnNewRoot == nullptr || access("/.sandbox", F_OK) != 0) {
        fprintf(stderr, "test runner: %s: the stand-in kernel or the root is missing\n", name.c_str());
        _exit(125);
    }
    pfnNewRoot();
    unsetenv("GTEST_TOTAL_SHARDS");
    unsetenv("GTEST_SHARD_INDEX");
    GTEST_FLAG_SET(filter, name);
    // A normal end: the exit handlers (the leak check) run as in a program of its own.
    exit(RUN_ALL_TESTS());
}

// The case's holder: a fresh root in namespaces of its own, PID 1 in it,
// the case below PID 1; ends with the case's exit status.
[[noreturn]] void HoldCase(const std::string &base, const std::string &name)
{
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
    if (unshare(CLONE_NEWNS | CLONE_NEWPID | CLONE_NEWIPC | CLONE_NEWUTS) != 0) {
        orvaroot::Die("unshare");
    }
    orvaroot::Root root = orvaroot::Lay(base, {});
    pid_t init = fork();
    if (init < 0) {
        orvaroot::Die("fork");
    }
    if (init == 0) {
        orvaroot::Enter(root);
        orvaroot::SetEnv(false);
        pid_t pid = fork();
        if (pid < 0) {
            orvaroot::Die("fork");
        }
        if (pid == 0) {
            RunCase(name);
        }
        orvaroot::Reap(pid);
    }
    _exit(orvaroot::Serve(root, init));
}

// ---- what a case past its limit waits on ----------------------------------

// A small file of /proc, whole; false when it cannot be read (errno kept).
bool ReadProc(const std::string &path, std::string *pText)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    pText->clear();
    char buf[4096];
    ssize_t cb;
    while ((cb = read(fd, buf, sizeof(buf))) > 0) {
        pText->append(buf, static_cast<size_t>(cb));
    }
    const int err = errno;
    close(fd);
    errno = err;
    return cb == 0;
}

// The state letter and parent of a process or task from its "stat" ('?' and
// 0 when gone).
char StatOf(const std::string &dir, pid_t *pParent)
{
    std::string text;
    const size_t paren = ReadProc(dir + "/stat", &text) ? text.rfind(')') : std::string::npos;
    if (paren == std::string::npos || paren + 2 >= text.size()) {
        *pParent = 0;
        return '?';
    }
    *pParent = static_cast<pid_t>(atoi(text.c_str() + paren + 3));
    return text[paren + 2];
}

std::vector<pid_t> Numbered(const char *szDir)
{
    std::vector<pid_t> ids;
    if (DIR *pDir = opendir(szDir)) {
        while (struct dirent *pEnt = readdir(pDir)) {
            if (pEnt->d_name[0] >= '0' && pEnt->d_name[0] <= '9') {
                ids.push_back(static_cast<pid_t>(atoi(pEnt->d_name)));
            }
        }
        closedir(pDir);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

// One process of the tree: its pid (and the pid it has inside the root),
// state, command line, then each task's state, wait channel and kernel stack.
void ShowProcess(pid_t pid, const std::string &indent)
{
    const std::string dir = "/proc/" + std::to_string(pid);
    pid_t parent = 0;
    const char state = StatOf(dir, &parent);
    std::string cmdline, status;
    ReadProc(dir + "/cmdline", &cmdline);
    std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
    while (!cmdline.empty() && cmdline.back() == ' ') {
        cmdline.pop_back();
    }
    if (cmdline.empty() && ReadProc(dir + "/comm", &cmdline)) {
        cmdline = "[" + cmdline.substr(0, cmdline.find('\n')) + "]";
    }
    // Below the holder, the pid inside the root's own PID namespace too.
    std::string inRoot;
    const size_t nspid = ReadProc(dir + "/status", &status) ? status.find("\nNSpid:") : std::string::npos;
    if (nspid != std::string::npos) {
        std::string line = status.substr(nspid + 7, status.find('\n', nspid + 1) - nspid - 7);
        line.erase(0, line.find_first_not_of(" \t"));
        if (line.find_first_of(" \t") != std::string::npos) {
            inRoot = " (" + line.substr(line.find_last_of(" \t") + 1) + " in the root)";
        }
    }
    printf("%spid %d%s %c %s\n", indent.c_str(), pid, inRoot.c_str(), state, cmdline.c_str());
    for (pid_t tid : Numbered((dir + "/task").c_str())) {
        const std::string task = dir + "/task/" + std::to_string(tid);
        std::string wchan, stack;
        pid_t unused = 0;
        const char taskState = StatOf(task, &unused);
        if (!ReadProc(task + "/wchan", &wchan) || wchan.empty()) {
            wchan = "-";
        }
        printf("%s  task %d %c waits in %s\n", indent.c_str(), tid, taskState, wchan.c_str());
        if (!ReadProc(task + "/stack", &stack)) {
            printf("%s    (kernel stack not readable: %s)\n", indent.c_str(), strerror(errno));
            continue;
        }
        for (size_t pos = 0; pos < stack.size();) {
            const size_t eol = std::min(stack.find('\n', pos), stack.size());
            printf("%s    %s\n", indent.c_str(), stack.substr(pos, eol - pos).c_str());
            pos = eol + 1;
        }
    }
}

// The processes of a case's root (its holder and all below it), so a hang
// names the wait that held it.
void ShowProcesses(pid_t holder, const std::string &name)
{
    std::map<pid_t, std::vector<pid_t>> children;
    for (pid_t pid : Numbered("/proc")) {
        pid_t parent = 0;
        if (StatOf("/proc/" + std::to_string(pid), &parent) != '?') {
            children[parent].push_back(pid);
        }
    }
    printf("---- processes of %s past its limit ----\n", name.c_str());
    std::vector<std::pair<pid_t, std::string>> todo = {{holder, ""}};
    while (!todo.empty()) {
        const auto [pid, indent] = todo.back();
        todo.pop_back();
        ShowProcess(pid, indent);
        const std::vector<pid_t> &below = children[pid];
        for (auto it = below.rbegin(); it != below.rend(); ++it) {
            todo.emplace_back(*it, indent + "  ");
        }
    }
    printf("---- end of the processes of %s ----\n", name.c_str());
    fflush(stdout);
}

struct Outcome {
    bool fPassed = false;
    bool fTimedOut = false;
    int status = 0;   // exit status, 128 + signal when killed
    double seconds = 0;
};

Outcome Run(const std::string &base, const std::string &name, int fdOut, int timeout)
{
    Outcome o;
    double t0 = Now();
    fflush(stdout);
    fflush(stderr);
    pid_t pid = fork();
    if (pid < 0) {
        orvaroot::Die("fork");
    }
    if (pid == 0) {
        if (fdOut >= 0) {
            dup2(fdOut, 1);
            dup2(fdOut, 2);
            close(fdOut);
        }
        HoldCase(base, name);
    }
    g_current = pid;
    int fdPid = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (fdPid < 0) {
        orvaroot::Die("pidfd_open");
    }
    for (;;) {
        struct pollfd pfd = {fdPid, POLLIN, 0};
        int ms = timeout > 0 ? static_cast<int>((t0 + timeout - Now()) * 1000) : -1;
        if (timeout > 0 && ms <= 0) {
            ShowProcesses(pid, name);
            // PID 1 of the root goes with its holder, and every process of the root with it.
            kill(pid, SIGKILL);
            o.fTimedOut = true;
            break;
        }
        if (poll(&pfd, 1, ms) > 0) {
            break;
        }
    }
    close(fdPid);
    int ws = 0;
    while (waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
    }
    g_current = -1;
    o.seconds = Now() - t0;
    o.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
    o.fPassed = !o.fTimedOut && o.status == 0;
    return o;
}

void OnSignal(int sig)
{
    if (g_current > 0) {
        kill(g_current, SIGKILL);
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

// One line per case to the file named by ORVA_CASE_TIMES (the slowest are
// shown at the end of `make test`): seconds, result, program, case.
void Record(const char *szProgram, const std::string &name, const Outcome &o)
{
    const char *szPath = getenv("ORVA_CASE_TIMES");
    if (szPath == nullptr || *szPath == '\0') {
        return;
    }
    FILE *pf = fopen(szPath, "ae");
    if (pf == nullptr) {
        return;
    }
    fprintf(pf, "%.3f\t%s\t%s\t%s\n", o.seconds, o.fPassed ? "passed" : o.fTimedOut ? "timeout" : "failed",
            szProgram, name.c_str());
    fclose(pf);
}

int Timeout()
{
    const char *sz = getenv("ORVA_CASE_TIMEOUT");
    return sz != nullptr && *sz != '\0' ? atoi(sz) : kDefaultTimeout;
}

// Index and count of the shard to run (--orva_shard=K/N, else GoogleTest's
// GTEST_SHARD_INDEX and GTEST_TOTAL_SHARDS); cases are dealt round-robin.
bool Shard(const char *szFlag, int *pIndex, int *pTotal)
{
    const char *szIndex = getenv("GTEST_SHARD_INDEX"), *szTotal = getenv("GTEST_TOTAL_SHARDS");
    if (szFlag != nullptr) {
        if (sscanf(szFlag, "%d/%d", pIndex, pTotal) != 2) {
            return false;
        }
    } else if (szIndex != nullptr && szTotal != nullptr) {
        *pIndex = atoi(szIndex);
        *pTotal = atoi(szTotal);
    } else {
        *pIndex = 0;
        *pTotal = 1;
    }
    return *pTotal > 0 && *pIndex >= 0 && *pIndex < *pTotal;
}

int RunCases(int argc, char **argv)
{
    if (getenv(kRunnerMark) == nullptr) {
        // Every process of a root has the stand-in kernel preloaded; a case is
        // forked from this program, so the program itself must have it.
        orvaroot::SetEnv(true);
        unsetenv("ORVA_SANDBOX");
        setenv(kRunnerMark, "1", 1);
        execv("/proc/self/exe", argv);
        perror("exec /proc/self/exe");
        return 125;
    }
    unsetenv(kRunnerMark);
    // The runner's own flag is no GoogleTest flag.
    const char *szShard = nullptr;
    std::vector<char *> args;
    for (int i = 0; i < argc; i++) {
        if (strncmp(argv[i], kShardFlag, strlen(kShardFlag)) == 0) {
            szShard = argv[i] + strlen(kShardFlag);
        } else {
            args.push_back(argv[i]);
        }
    }
    int argcLeft = static_cast<int>(args.size());
    args.push_back(nullptr);
    ::testing::InitGoogleTest(&argcLeft, args.data());
    int index = 0, total = 1;
    if (!Shard(szShard, &index, &total)) {
        fprintf(stderr, "%s: bad shard (--orva_shard=K/N, 0 <= K < N)\n", argv[0]);
        return 2;
    }
    if (geteuid() != 0) {
        fprintf(stderr, "%s: the appliance root needs root (run the tests as root)\n", argv[0]);
        return 125;
    }
    const char *szProgram = strrchr(argv[0], '/') ? strrchr(argv[0], '/') + 1 : argv[0];
    std::vector<std::string> all = SelectedCases();
    std::vector<std::string> cases;
    for (size_t i = 0; i < all.size(); i++) {
        if (static_cast<int>(i % static_cast<size_t>(total)) == index) {
            cases.push_back(all[i]);
        }
    }
    // A shard (CTest) shows only the failing cases' output; by hand all of it streams.
    const bool fQuiet = szShard != nullptr;
    const int timeout = Timeout();
    char szBase[] = "/tmp/orva-sandbox.XXXXXX";
    if (mkdtemp(szBase) == nullptr) {
        orvaroot::Die("mkdtemp");
    }
    signal(SIGINT, OnSignal);
    signal(SIGTERM, OnSignal);
    signal(SIGHUP, OnSignal);
    std::vector<std::string> failed;
    int passed = 0;
    for (const std::string &name : cases) {
        int fdOut = -1;
        if (fQuiet) {
            fdOut = static_cast<int>(syscall(SYS_memfd_create, "orva-case-output", MFD_CLOEXEC));
            if (fdOut < 0) {
                orvaroot::Die("memfd_create");
            }
        }
        Outcome o = Run(szBase, name, fdOut, timeout);
        Record(szProgram, name, o);
        if (o.fPassed) {
            passed++;
            if (fQuiet) {
                printf("[       OK ] %s (%.2f s)\n", name.c_str(), o.seconds);
            }
        } else {
            failed.push_back(name);
            if (o.fTimedOut) {
                printf("[  TIMEOUT ] %s: killed after %d s\n", name.c_str(), timeout);
            } else {
                printf("[   FAILED ] %s (exit status %d, %.2f s)\n", name.c_str(), o.status, o.seconds);
            }
            if (fQuiet) {
                std::string out = ReadAll(fdOut);
                printf("---- output of %s ----\n%s%s---- end of %s ----\n", name.c_str(), out.c_str(),
                       out.empty() || out.back() == '\n' ? "" : "\n", name.c_str());
            }
        }
        if (fdOut >= 0) {
            close(fdOut);
        }
        fflush(stdout);
    }
    rmdir(szBase);
    for (const std::string &name : failed) {
        printf("failed: %s\n", name.c_str());
    }
    printf("%d passed, %zu failed\n", passed, failed.size());
    return failed.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv)
{
    if (getenv("ORVA_SANDBOX") == nullptr && !NoCases(argc, argv)) {
        return RunCases(argc, argv);
    }
    // The cases write the real absolute paths: outside an appliance root they
    // would change the host's own files.
    if (!NoCases(argc, argv) && access("/.sandbox", F_OK) != 0) {
        fprintf(stderr, "%s: not inside an appliance root (no /.sandbox); refusing to run tests on the host\n",
                argv[0]);
        return 2;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
