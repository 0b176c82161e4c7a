// orva-sandbox: runs a program in a throwaway appliance root.
//
//   orva-sandbox [--rw DIR]... [--] program [args...]
//
// The program runs as root in private mount, PID, IPC and UTS namespaces,
// chrooted into an overlay of the host's "/" whose upper layer lives on a
// tmpfs that vanishes with the run. /tmp, /run (/var/run), /var/log and
// /dev/shm are fresh tmpfs; /dev is private with the basic nodes; /proc is
// the namespace's own; /sys is the host's, read-only; the project's source
// and build folders are bound read-only at their own paths. /dev/log is a
// datagram socket whose messages this runner appends to /.sandbox/syslog.
// The overlay's upper layer is seen read-only at /.sandbox/upper.
// Each --rw DIR (an existing host folder) is bound writable at its own path,
// so a long run can keep what it makes there (the fuzzer's corpus).
// The stand-in kernel (libfakekernel.so) is preloaded into every process,
// with its state in /.sandbox/fakekernel.state. When the program ends,
// every process left in the root is killed and the root is thrown away.
#include <errno.h>
#include <signal.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "sandbox/sandbox_root.h"

using orvaroot::Die;

namespace {

pid_t g_init = -1;

void OnSignal(int sig)
{
    if (g_init > 0) {
        kill(g_init, SIGKILL);
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

}  // namespace

int main(int argc, char **argv)
{
    int first = 1;
    std::vector<std::string> rgRw;
    while (first + 1 < argc && strcmp(argv[first], "--rw") == 0) {
        char szReal[4096];
        if (realpath(argv[first + 1], szReal) == nullptr) {
            Die("--rw %s", argv[first + 1]);
        }
        rgRw.push_back(szReal);
        first += 2;
    }
    if (first < argc && strcmp(argv[first], "--") == 0) {
        first++;
    }
    if (first >= argc) {
        fprintf(stderr, "usage: orva-sandbox [--rw DIR]... [--] program [args...]\n");
        return 125;
    }
    if (geteuid() != 0) {
        fprintf(stderr, "orva-sandbox: the appliance root needs root (run the tests as root)\n");
        return 125;
    }
    char szBase[] = "/tmp/orva-sandbox.XXXXXX";
    if (mkdtemp(szBase) == nullptr) {
        Die("mkdtemp");
    }
    if (unshare(CLONE_NEWNS | CLONE_NEWPID | CLONE_NEWIPC | CLONE_NEWUTS) != 0) {
        rmdir(szBase);
        Die("unshare");
    }
    orvaroot::Root root = orvaroot::Lay(szBase, rgRw);

    signal(SIGTERM, OnSignal);
    signal(SIGINT, OnSignal);
    signal(SIGHUP, OnSignal);
    g_init = fork();
    if (g_init < 0) {
        Die("fork");
    }
    if (g_init == 0) {
        orvaroot::Enter(root);
        orvaroot::SetEnv(true);
        pid_t pid = fork();
        if (pid < 0) {
            Die("fork");
        }
        if (pid == 0) {
            signal(SIGPIPE, SIG_DFL);
            execvp(argv[first], argv + first);
            fprintf(stderr, "orva-sandbox: exec %s: %s\n", argv[first], strerror(errno));
            _exit(127);
        }
        orvaroot::Reap(pid);
    }
    int status = orvaroot::Serve(root, g_init);
    rmdir(szBase);
    return status;
}
