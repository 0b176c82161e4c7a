// The appliance root: an overlay of the host's "/" whose upper layer lives on
// a tmpfs that vanishes with the root's mount namespace. /tmp, /run
// (/var/run), /var/log and /dev/shm are fresh tmpfs; /dev is private with the
// basic nodes; /proc is the PID namespace's own; /sys is the host's,
// read-only; the project's source and build folders are bound read-only at
// their own paths. /dev/log is a datagram socket whose messages are appended
// to /.sandbox/syslog. The stand-in kernel keeps its state in
// /.sandbox/fakekernel.state.
#include "sandbox/sandbox_root.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fakekernel/fakekernel_state.h"

namespace orvaroot {

void Die(const char *szFormat, ...)
{
    const int err = errno;
    va_list ap;
    va_start(ap, szFormat);
    fputs("orva-sandbox: ", stderr);
    vfprintf(stderr, szFormat, ap);
    fprintf(stderr, " (%s)\n", strerror(err));
    va_end(ap);
    fflush(stderr);
    // No exit handlers: in a case forked from a test program they belong to
    // the program, not to this root.
    _exit(125);
}

namespace {

void MkdirP(const std::string &path, mode_t mode)
{
    std::string cur;
    size_t pos = 0;
    while (pos != std::string::npos) {
        pos = path.find('/', pos + 1);
        cur = path.substr(0, pos);
        if (!cur.empty() && mkdir(cur.c_str(), mode) != 0 && errno != EEXIST) {
            Die("mkdir %s", cur.c_str());
        }
    }
}

void Mount(const char *szSrc, const std::string &target, const char *szType, unsigned long flags,
           const char *szData)
{
    if (mount(szSrc, target.c_str(), szType, flags, szData) != 0) {
        Die("mount %s on %s", szSrc ? szSrc : "-", target.c_str());
    }
}

// Where a path of the root lies on the host, following a symbolic link in
// its last component inside the root (e.g. /var/run -> /run), never out of it.
std::string InRoot(const std::string &root, const std::string &path)
{
    std::string host = root + path;
    char szLink[4096];
    ssize_t cb = readlink(host.c_str(), szLink, sizeof(szLink) - 1);
    if (cb <= 0) {
        return host;
    }
    szLink[cb] = '\0';
    if (szLink[0] == '/') {
        return root + szLink;
    }
    return root + path.substr(0, path.rfind('/') + 1) + szLink;
}

void Tmpfs(const std::string &target, const char *szMode)
{
    MkdirP(target, 0755);
    std::string data = std::string("mode=") + szMode;
    Mount("tmpfs", target, "tmpfs", MS_NOSUID, data.c_str());
}

void BindReadOnly(const std::string &src, const std::string &target)
{
    MkdirP(target, 0755);
    Mount(src.c_str(), target, nullptr, MS_BIND | MS_REC, nullptr);
    Mount(nullptr, target, nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr);
}

void MakeDev(const std::string &root)
{
    std::string dev = root + "/dev";
    Tmpfs(dev, "0755");
    struct Node {
        const char *szName;
        unsigned major, minor;
    } const nodes[] = {{"null", 1, 3}, {"zero", 1, 5}, {"full", 1, 7},
                       {"random", 1, 8}, {"urandom", 1, 9}, {"tty", 5, 0}};
    for (const Node &n : nodes) {
        std::string path = dev + "/" + n.szName;
        if (mknod(path.c_str(), S_IFCHR | 0666, makedev(n.major, n.minor)) != 0) {
            Die("mknod %s", path.c_str());
        }
        chmod(path.c_str(), 0666);
    }
    symlink("/proc/self/fd", (dev + "/fd").c_str());
    symlink("/proc/self/fd/0", (dev + "/stdin").c_str());
    symlink("/proc/self/fd/1", (dev + "/stdout").c_str());
    symlink("/proc/self/fd/2", (dev + "/stderr").c_str());
    Tmpfs(dev + "/shm", "1777");
}

void WriteStateFile(const std::string &root)
{
    std::string path = root + FK_STATE_PATH;
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        Die("create %s", path.c_str());
    }
    FkState state;
    memset(&state, 0, sizeof(state));
    state.magic = FK_STATE_MAGIC;
    state.version = FK_STATE_VERSION;
    if (write(fd, &state, sizeof(state)) != static_cast<ssize_t>(sizeof(state))) {
        Die("write %s", path.c_str());
    }
    close(fd);
}

int BindLog(const std::string &root)
{
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        Die("socket");
    }
    struct sockaddr_un addr;
    memset(&addr, 0, sizeof(addr));
    addr.sun_family = AF_UNIX;
    std::string path = root + "/dev/log";
    if (path.size() >= sizeof(addr.sun_path)) {
        errno = ENAMETOOLONG;
        Die("bind %s", path.c_str());
    }
    strcpy(addr.sun_path, path.c_str());
    if (bind(fd, reinterpret_cast<struct sockaddr *>(&addr), sizeof(addr)) != 0) {
        Die("bind %s", path.c_str());
    }
    chmod(path.c_str(), 0666);
    int cbBuf = 4 << 20;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &cbBuf, sizeof(cbBuf));
    return fd;
}

// Appends every waiting message as a record: 4-byte length (host order), bytes.
void Drain(int fdSock, int fdOut)
{
    static char buf[65536];
    for (;;) {
        ssize_t cb = recv(fdSock, buf, sizeof(buf), MSG_DONTWAIT);
        if (cb < 0) {
            return;
        }
        uint32_t len = static_cast<uint32_t>(cb);
        char hdr[4];
        memcpy(hdr, &len, 4);
        if (write(fdOut, hdr, 4) != 4 || write(fdOut, buf, static_cast<size_t>(cb)) != cb) {
            Die("write syslog capture");
        }
    }
}

}  // namespace

Root Lay(const std::string &base, const std::vector<std::string> &rw)
{
    Root r;
    r.base = base;
    Mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
    Mount("tmpfs", base, "tmpfs", 0, "mode=0700");
    std::string upper = base + "/upper", work = base + "/work", root = base + "/root";
    MkdirP(upper, 0755);
    MkdirP(work, 0755);
    MkdirP(root, 0755);
    std::string opts = "lowerdir=/,upperdir=" + upper + ",workdir=" + work;
    Mount("overlay", root, "overlay", 0, opts.c_str());
    r.root = root;

    Tmpfs(root + "/tmp", "1777");
    Tmpfs(InRoot(root, "/var/run"), "0755");
    Tmpfs(root + "/var/log", "0755");
    Tmpfs(root + "/.sandbox", "0755");
    // What the run changed of "/", for checks of what a case left behind.
    BindReadOnly(upper, root + "/.sandbox/upper");
    MakeDev(root);
    MkdirP(root + "/sys", 0555);
    Mount("/sys", root + "/sys", nullptr, MS_BIND | MS_REC, nullptr);
    Mount(nullptr, root + "/sys", nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr);
    std::string src = ORVA_SOURCE_DIR, bin = ORVA_BINARY_DIR;
    BindReadOnly(src, root + src);
    if (bin.compare(0, src.size() + 1, src + "/") != 0) {
        BindReadOnly(bin, root + bin);
    }
    for (const std::string &dir : rw) {
        MkdirP(root + dir, 0755);
        Mount(dir.c_str(), root + dir, nullptr, MS_BIND | MS_REC, nullptr);
    }
    WriteStateFile(root);
    MkdirP(root + "/.sandbox/fakebin", 0755);
    r.fdCapture = open((root + "/.sandbox/syslog").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (r.fdCapture < 0) {
        Die("create syslog capture");
    }
    r.fdLog = BindLog(root);
    return r;
}

void Enter(const Root &root)
{
    const pid_t parent = getppid();
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) {
        _exit(125);
    }
    close(root.fdLog);
    close(root.fdCapture);
    Mount("proc", root.root + "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr);
    char szCwd[4096];
    if (getcwd(szCwd, sizeof(szCwd)) == nullptr) {
        strcpy(szCwd, "/");
    }
    if (chroot(root.root.c_str()) != 0) {
        Die("chroot %s", root.root.c_str());
    }
    if (chdir(szCwd) != 0 && chdir("/") != 0) {
        Die("chdir /");
    }
}

void SetEnv(bool fPreload)
{
    setenv("ORVA_SANDBOX", "1", 1);
    if (!fPreload) {
        return;
    }
    std::string preload = ORVA_FAKEKERNEL_LIB;
    if (const char *szOld = getenv("LD_PRELOAD"); szOld != nullptr && *szOld != '\0') {
        preload += std::string(":") + szOld;
    }
    setenv("LD_PRELOAD", preload.c_str(), 1);
    // A sanitized program accepts a library preloaded before its runtime only so.
    std::string asan = "verify_asan_link_order=0";
    if (const char *szOld = getenv("ASAN_OPTIONS"); szOld != nullptr && *szOld != '\0') {
        asan = std::string(szOld) + ":" + asan;
    }
    setenv("ASAN_OPTIONS", asan.c_str(), 1);
}

void Reap(pid_t pid)
{
    for (;;) {
        int ws = 0;
        pid_t done = wait(&ws);
        if (done < 0 && errno == EINTR) {
            continue;
        }
        if (done < 0) {
            _exit(125);
        }
        if (done == pid) {
            _exit(WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws));
        }
    }
}

int Serve(Root &root, pid_t init)
{
    // Woken by a message or by init's end, whichever comes first.
    const int fdInit = static_cast<int>(syscall(SYS_pidfd_open, init, 0));
    int status = 125;
    for (;;) {
        struct pollfd pfd[2] = {{root.fdLog, POLLIN, 0}, {fdInit, POLLIN, 0}};
        poll(pfd, fdInit >= 0 ? 2 : 1, fdInit >= 0 ? -1 : 50);
        Drain(root.fdLog, root.fdCapture);
        int ws = 0;
        pid_t done = waitpid(init, &ws, WNOHANG);
        if (done == init) {
            status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
            break;
        }
        if (done < 0 && errno != EINTR) {
            break;
        }
    }
    Drain(root.fdLog, root.fdCapture);
    if (fdInit >= 0) {
        close(fdInit);
    }
    close(root.fdLog);
    close(root.fdCapture);
    umount2(root.base.c_str(), MNT_DETACH);
    return status;
}

}  // namespace orvaroot
