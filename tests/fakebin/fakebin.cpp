// The stand-in program. Installed (copied) at any absolute path inside an
// appliance root, it finds its configuration in
// /.sandbox/fakebin/<path with '/' as '_'>/ and:
//   - appends the call to "log": its argument vector, the environment
//     variables named in "env" (one a line; "*": the whole environment), and
//     its standard input when that is a pipe, socket or file (unless
//     "nostdin" exists);
//   - ignores from its start the signals listed in "sigign" (numbers, one a
//     line; the programs it runs inherit that);
//   - sleeps "sleep" milliseconds, prints "stdout.N" or "stdout" and
//     "stderr.N" or "stderr" (N: the 1-based call number), runs "script.N" or
//     "script" with /bin/sh when one exists (arguments passed on);
//   - raises the signal in "signal.N"/"signal", else exits with "exit.N" or
//     "exit" (default 0; a script's status when there is a script and no exit
//     file).
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char **environ;

namespace {

std::string g_dir;

bool ReadAll(int fd, std::string &out)
{
    char buf[8192];
    for (;;) {
        ssize_t cb = read(fd, buf, sizeof(buf));
        if (cb < 0 && errno == EINTR) {
            continue;
        }
        if (cb < 0) {
            return false;
        }
        if (cb == 0) {
            return true;
        }
        out.append(buf, static_cast<size_t>(cb));
    }
}

bool ReadConf(const std::string &name, std::string &out)
{
    int fd = open((g_dir + "/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    bool ok = ReadAll(fd, out);
    close(fd);
    return ok;
}

// "name.N" when present, else "name".
bool ReadConfN(const std::string &name, unsigned n, std::string &out)
{
    return ReadConf(name + "." + std::to_string(n), out) || ReadConf(name, out);
}

std::string Escape(const std::string &s)
{
    std::string out;
    for (unsigned char c : s) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c < 0x20 || c == 0x7f) {
            char hex[8];
            snprintf(hex, sizeof(hex), "\\x%02x", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

void WriteAll(int fd, const std::string &s)
{
    size_t off = 0;
    while (off < s.size()) {
        ssize_t cb = write(fd, s.data() + off, s.size() - off);
        if (cb < 0 && errno == EINTR) {
            continue;
        }
        if (cb <= 0) {
            return;
        }
        off += static_cast<size_t>(cb);
    }
}

}  // namespace

int main(int argc, char **argv)
{
    char szSelf[4096];
    ssize_t cbSelf = readlink("/proc/self/exe", szSelf, sizeof(szSelf) - 1);
    if (cbSelf <= 0) {
        fprintf(stderr, "fakebin: cannot find own path\n");
        return 127;
    }
    szSelf[cbSelf] = '\0';
    std::string mangled(szSelf);
    for (char &c : mangled) {
        if (c == '/') {
            c = '_';
        }
    }
    g_dir = std::string("/.sandbox/fakebin/") + mangled;

    std::string sigIgn;
    if (ReadConf("sigign", sigIgn)) {
        for (const char *pch = sigIgn.c_str(); *pch != '\0';) {
            char *pchEnd = nullptr;
            long sig = strtol(pch, &pchEnd, 10);
            if (pchEnd == pch) {
                break;
            }
            signal(static_cast<int>(sig), SIG_IGN);
            pch = pchEnd;
        }
    }

    std::string stdinData;
    bool haveStdin = false;
    struct stat st;
    std::string dummy;
    if (!ReadConf("nostdin", dummy) && fstat(0, &st) == 0 &&
        (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || S_ISREG(st.st_mode))) {
        haveStdin = ReadAll(0, stdinData);
    }

    // Record the call under the log's lock; the call number is the count of
    // calls already in the log plus one.
    int fdLog = open((g_dir + "/log").c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fdLog < 0) {
        fprintf(stderr, "fakebin: %s is not configured\n", szSelf);
        return 127;
    }
    flock(fdLog, LOCK_EX);
    std::string old;
    lseek(fdLog, 0, SEEK_SET);
    ReadAll(fdLog, old);
    unsigned n = 1;
    for (size_t pos = 0; (pos = old.find("call ", pos)) != std::string::npos; pos += 5) {
        if (pos == 0 || old[pos - 1] == '\n') {
            n++;
        }
    }
    std::string rec = "call " + std::to_string(n) + "\n";
    for (int i = 0; i < argc; i++) {
        // A descriptor inherited by name is recorded as the file it names.
        char szTarget[4096];
        const ssize_t cb = strncmp(argv[i], "/proc/self/fd/", 14) == 0
                               ? readlink(argv[i], szTarget, sizeof(szTarget) - 1)
                               : -1;
        rec += "arg " + Escape(cb > 0 ? std::string(szTarget, static_cast<size_t>(cb)) : std::string(argv[i])) + "\n";
    }
    std::string envNames;
    if (ReadConf("env", envNames)) {
        size_t start = 0;
        while (start < envNames.size()) {
            size_t end = envNames.find('\n', start);
            if (end == std::string::npos) {
                end = envNames.size();
            }
            std::string name = envNames.substr(start, end - start);
            start = end + 1;
            if (name.empty()) {
                continue;
            }
            if (name == "*") {
                for (char **ppsz = environ; *ppsz != nullptr; ppsz++) {
                    rec += "env " + Escape(*ppsz) + "\n";
                }
                continue;
            }
            const char *szValue = getenv(name.c_str());
            rec += "env " + name + (szValue != nullptr ? "=" + Escape(szValue) : std::string()) + "\n";
        }
    }
    if (haveStdin) {
        rec += "stdin " + Escape(stdinData) + "\n";
    }
    rec += "end\n";
    WriteAll(fdLog, rec);
    fsync(fdLog);
    flock(fdLog, LOCK_UN);
    close(fdLog);

    std::string conf;
    if (ReadConfN("sleep", n, conf)) {
        long ms = strtol(conf.c_str(), nullptr, 10);
        struct timespec ts = {ms / 1000, (ms % 1000) * 1000000};
        while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
        }
    }
    std::string out;
    if (ReadConfN("stdout", n, out)) {
        WriteAll(1, out);
    }
    out.clear();
    if (ReadConfN("stderr", n, out)) {
        WriteAll(2, out);
    }
    int status = 0;
    std::string script = g_dir + "/script." + std::to_string(n);
    if (access(script.c_str(), R_OK) != 0) {
        script = g_dir + "/script";
    }
    if (access(script.c_str(), R_OK) == 0) {
        pid_t pid = fork();
        if (pid == 0) {
            std::vector<char *> args;
            args.push_back(const_cast<char *>("sh"));
            args.push_back(const_cast<char *>(script.c_str()));
            for (int i = 1; i < argc; i++) {
                args.push_back(argv[i]);
            }
            args.push_back(nullptr);
            execv("/bin/sh", args.data());
            _exit(127);
        }
        int ws = 0;
        while (waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
        }
        status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128;
    }
    conf.clear();
    if (ReadConfN("signal", n, conf)) {
        int sig = atoi(conf.c_str());
        signal(sig, SIG_DFL);
        raise(sig);
    }
    conf.clear();
    if (ReadConfN("exit", n, conf)) {
        status = atoi(conf.c_str());
    }
    return status;
}
