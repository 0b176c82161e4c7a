#include "crash_sweep.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <tuple>

#include <gtest/gtest.h>

#include "row_trail.h"
#include "sandbox/clock_harness.h"
#include "sandbox/harness.h"

using namespace orvatest;

// The sanitizer's call that hands its free memory and quarantine back to the
// system (none without it).
extern "C" void __sanitizer_purge_allocator() __attribute__((weak));

namespace novatortest {

namespace {

bool Below(const std::string &path, const std::string &folder)
{
    return path == folder ||
           (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/');
}

// The folders laid again as they were before the reference, before every
// run: those a boot empties, and the logs. A log's first record makes more
// calls than a later one: a run after one that logged would number its
// calls apart from the reference's, and a cut would land elsewhere or
// never.
const char *const kVolatile[] = {"/tmp", "/run", "/dev/shm", "/var/log"};
// What a unit does not keep.
const char *const kNotKept[] = {"/tmp", "/run", "/var/run", "/dev", "/var/log", "/.sandbox", "/proc", "/sys"};

bool KeptPath(const std::string &path)
{
    for (const char *szFolder : kNotKept) {
        if (Below(path, szFolder)) {
            return false;
        }
    }
    return true;
}

// Every entry below dir on its own device (a folder bound in from the host,
// the checkout below "/tmp", is not the root's to empty).
void EntriesBelow(const std::string &dir, dev_t dev, std::vector<std::string> *pPaths)
{
    std::vector<std::string> names;
    if (DIR *pDir = opendir(dir.c_str())) {
        while (dirent *pEnt = readdir(pDir)) {
            if (strcmp(pEnt->d_name, ".") != 0 && strcmp(pEnt->d_name, "..") != 0) {
                names.push_back(pEnt->d_name);
            }
        }
        closedir(pDir);
    }
    for (const std::string &name : names) {
        const std::string path = dir + "/" + name;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || st.st_dev != dev) {
            continue;
        }
        pPaths->push_back(path);
        if (S_ISDIR(st.st_mode)) {
            EntriesBelow(path, dev, pPaths);
        }
    }
}

std::vector<std::string> VolatileEntries()
{
    std::vector<std::string> paths;
    for (const char *szFolder : kVolatile) {
        struct stat st;
        if (stat(szFolder, &st) == 0) {
            EntriesBelow(szFolder, st.st_dev, &paths);
        }
    }
    return paths;
}

// A line of a file for a report: printable, short.
std::string Shown(const std::string &text)
{
    std::string out;
    for (unsigned char c : text) {
        if (out.size() >= 100) {
            out += "...";
            break;
        }
        if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else {
            char sz[8];
            snprintf(sz, sizeof(sz), "\\x%02x", c);
            out += sz;
        }
    }
    return out;
}

std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::string Octal(unsigned v)
{
    char sz[16];
    snprintf(sz, sizeof(sz), "%o", v);
    return sz;
}

std::string Brief(const FileState &s)
{
    if (!s.present) {
        return "absent";
    }
    std::string kind = s.kind == 'f' ? "file" : s.kind == 'd' ? "folder" : s.kind == 'l' ? "link" : "other";
    std::string brief = kind + " " + Octal(s.mode) + " " + std::to_string(s.uid) + ":" + std::to_string(s.gid);
    if (s.kind == 'f') {
        brief += ", " + std::to_string(s.content.size()) + " bytes";
    } else if (s.kind == 'l') {
        brief += " to " + Shown(s.content);
    }
    return brief;
}

bool Binary(const std::string &text)
{
    for (unsigned char c : text) {
        if (c < 0x09 || (c > 0x0d && c < 0x20)) {
            return true;
        }
    }
    return false;
}

// How a file differs from the reference; "" when it does not (a folder's
// names are not compared: each entry below it is).
std::string How(const FileState &want, const FileState &got)
{
    std::vector<std::string> parts;
    if (want.kind != got.kind) {
        return Brief(want) + " -> " + Brief(got);
    }
    if (want.mode != got.mode) {
        parts.push_back("mode " + Octal(want.mode) + " -> " + Octal(got.mode));
    }
    if (want.uid != got.uid || want.gid != got.gid) {
        parts.push_back("owner " + std::to_string(want.uid) + ":" + std::to_string(want.gid) + " -> " +
                        std::to_string(got.uid) + ":" + std::to_string(got.gid));
    }
    if (want.kind != 'd' && want.content != got.content) {
        if (want.kind == 'l') {
            parts.push_back("target " + Shown(want.content) + " -> " + Shown(got.content));
        } else if (Binary(want.content) || Binary(got.content)) {
            size_t i = 0;
            while (i < want.content.size() && i < got.content.size() && want.content[i] == got.content[i]) {
                i++;
            }
            char sz[96];
            snprintf(sz, sizeof(sz), "content %zu -> %zu bytes, byte %zu: %s -> %s", want.content.size(),
                     got.content.size(), i,
                     i < want.content.size() ? Shown(want.content.substr(i, 1)).c_str() : "<end>",
                     i < got.content.size() ? Shown(got.content.substr(i, 1)).c_str() : "<end>");
            parts.push_back(sz);
        } else {
            const std::vector<std::string> a = Lines(want.content), b = Lines(got.content);
            size_t i = 0;
            while (i < a.size() && i < b.size() && a[i] == b[i]) {
                i++;
            }
            parts.push_back("content " + std::to_string(want.content.size()) + " -> " +
                            std::to_string(got.content.size()) + " bytes, line " + std::to_string(i + 1) + ": \"" +
                            (i < a.size() ? Shown(a[i]) : "<end>") + "\" -> \"" +
                            (i < b.size() ? Shown(b[i]) : "<end>") + "\"");
        }
    }
    std::string how;
    for (const std::string &part : parts) {
        how += (how.empty() ? "" : "; ") + part;
    }
    return how;
}

void RemoveTree(const std::string &path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
        return;
    }
    if (S_ISDIR(st.st_mode)) {
        std::vector<std::string> below;
        for (const auto &[p, s] : TakeTreeSnapshot({path})) {
            if (p != path) {
                below.push_back(p);
            }
        }
        for (auto it = below.rbegin(); it != below.rend(); ++it) {
            if (rmdir(it->c_str()) != 0 && errno == ENOTDIR) {
                unlink(it->c_str());
            }
        }
        EXPECT_EQ(rmdir(path.c_str()), 0) << "rmdir " << path << ": " << strerror(errno);
    } else {
        EXPECT_EQ(unlink(path.c_str()), 0) << "unlink " << path << ": " << strerror(errno);
    }
}

// Puts back one entry as the picture holds it (its folder is there).
void Put(const std::string &path, const FileState &want)
{
    struct stat st;
    const bool fThere = lstat(path.c_str(), &st) == 0;
    switch (want.kind) {
    case 'd':
        if (fThere && !S_ISDIR(st.st_mode)) {
            RemoveTree(path);
        }
        if (!fThere || !S_ISDIR(st.st_mode)) {
            ASSERT_EQ(mkdir(path.c_str(), 0700), 0) << path << ": " << strerror(errno);
        }
        ASSERT_EQ(lchown(path.c_str(), want.uid, want.gid), 0) << path;
        ASSERT_EQ(chmod(path.c_str(), want.mode), 0) << path;
        break;
    case 'f': {
        if (fThere) {
            RemoveTree(path);
        }
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0) << path << ": " << strerror(errno);
        const bool fWritten = write(fd, want.content.data(), want.content.size()) ==
                              static_cast<ssize_t>(want.content.size());
        const bool fOwned = fchown(fd, want.uid, want.gid) == 0 && fchmod(fd, want.mode) == 0;
        close(fd);
        ASSERT_TRUE(fWritten && fOwned) << path;
        break;
    }
    case 'l':
        if (fThere) {
            RemoveTree(path);
        }
        ASSERT_EQ(symlink(want.content.c_str(), path.c_str()), 0) << path << ": " << strerror(errno);
        ASSERT_EQ(lchown(path.c_str(), want.uid, want.gid), 0) << path;
        break;
    default:
        ADD_FAILURE() << path << ": cannot lay this kind of entry again";
    }
}

uint64_t Hash(const Snapshot &snap)
{
    uint64_t h = 0xcbf29ce484222325ull;
    auto add = [&h](const std::string &text) {
        for (unsigned char c : text) {
            h = (h ^ c) * 0x100000001b3ull;
        }
        h = (h ^ 0xff) * 0x100000001b3ull;
    };
    for (const auto &[path, s] : snap) {
        if (s.present) {
            add(path);
            add(std::string(1, s.kind) + " " + std::to_string(s.mode) + " " + std::to_string(s.uid) + " " +
                std::to_string(s.gid));
            add(s.kind == 'd' ? "" : s.content);
        }
    }
    return h;
}

int ExitStatus(int ws)
{
    return WIFEXITED(ws) ? WEXITSTATUS(ws) : WIFSIGNALED(ws) ? 128 + WTERMSIG(ws) : -1;
}

// The entries of `got` that differ from `want` or are missing, and those
// `want` does not have.
void Diff(const Snapshot &want, const Snapshot &got, std::vector<std::string> *pDiffering,
          std::vector<std::string> *pExtra)
{
    for (const auto &[path, w] : want) {
        if (!w.present) {
            continue;
        }
        const auto it = got.find(path);
        const FileState g = it == got.end() ? FileState() : it->second;
        if (!g.present) {
            pDiffering->push_back(path + ": missing (" + Brief(w) + ")");
        } else if (const std::string how = How(w, g); !how.empty()) {
            pDiffering->push_back(path + ": " + how);
        }
    }
    for (const auto &[path, g] : got) {
        const auto it = want.find(path);
        if (g.present && (it == want.end() || !it->second.present)) {
            pExtra->push_back(path + " (" + Brief(g) + ")");
        }
    }
}

// The path a line of Diff() names.
std::string PathOf(const std::string &difference)
{
    return difference.substr(0, difference.find(": "));
}

FileState At(const Snapshot &snap, const std::string &path)
{
    const auto it = snap.find(path);
    return it == snap.end() ? FileState() : it->second;
}

// The file a call changes: a safe rewrite's temporary names it.
std::string RewrittenFile(std::string path)
{
    if (const size_t at = path.find(".orva-rewrite-"); at != std::string::npos) {
        path.erase(at);
    }
    return path;
}

// Every line, comments and blank lines too.
std::vector<std::string> AllLines(const std::string &text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at + 1));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

bool SameEntry(const FileState &a, const FileState &b)
{
    return a.present && b.present && a.kind == b.kind && a.mode == b.mode && a.uid == b.uid && a.gid == b.gid;
}

// The same entry, its lines (each with its end) in another order.
bool SameLinesReordered(const FileState &want, const FileState &got)
{
    std::vector<std::string> a = AllLines(want.content), b = AllLines(got.content);
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return SameEntry(want, got) && a == b;
}

// The same entry, its lines in the same order but for those setting `key`.
bool SameButKeyLines(const FileState &want, const FileState &got, const std::string &key)
{
    auto others = [&key](const std::string &text) {
        std::vector<std::string> lines = AllLines(text);
        std::erase_if(lines, [&key](const std::string &line) {
            const size_t begin = line.find_first_not_of(" \t");
            const size_t eq = line.find('=');
            if (begin == std::string::npos || eq == std::string::npos || eq < begin) {
                return false;
            }
            const size_t end = line.find_last_not_of(" \t", eq - 1);
            return end != std::string::npos && end >= begin && line.compare(begin, end + 1 - begin, key) == 0 &&
                   end + 1 - begin == key.size();
        });
        return lines;
    };
    return SameEntry(want, got) && others(want.content) == others(got.content);
}

// The same entry, holding the reference's lines in another order but for
// comment lines, which it may lack: the account files' dump writes entries
// alone.
bool SameEntriesCommentsDropped(const FileState &want, const FileState &got)
{
    auto split = [](const std::string &text, std::vector<std::string> *pEntries, std::multiset<std::string> *pNotes) {
        for (const std::string &line : AllLines(text)) {
            if (line[0] == '#') {
                pNotes->insert(line);
            } else {
                pEntries->push_back(line);
            }
        }
        std::sort(pEntries->begin(), pEntries->end());
    };
    std::vector<std::string> a, b;
    std::multiset<std::string> notesA, notesB;
    split(want.content, &a, &notesA);
    split(got.content, &b, &notesB);
    return SameEntry(want, got) && a == b && std::includes(notesA.begin(), notesA.end(), notesB.begin(), notesB.end());
}

// A copy of a file taken while the run was under way (the domain leave's
// copy of smb.conf) after a failed rewrite of that file: it may lack changes
// the run made to the file before the copy, holding the lines they replaced
// in the starting file, and differ in nothing else.
bool CopyLackingRunChanges(const FileState &start, const FileState &want, const FileState &got)
{
    if (!SameEntry(want, got)) {
        return false;
    }
    auto count = [](const std::string &text) {
        std::map<std::string, int> n;
        for (const std::string &line : AllLines(text)) {
            n[line]++;
        }
        return n;
    };
    std::map<std::string, int> s = count(start.present ? start.content : ""), r = count(want.content),
                               g = count(got.content);
    for (const auto &[line, n] : g) {
        // More of a line than the reference: the start's, replaced later.
        if (n > r[line] && n - r[line] > std::max(0, s[line] - r[line])) {
            return false;
        }
    }
    for (const auto &[line, n] : r) {
        // Fewer: a line the run added.
        if (g[line] < n && n - g[line] > std::max(0, n - s[line])) {
            return false;
        }
    }
    return true;
}

// What a second clean run changes in what the first left: "all" walks the
// configuration rows before the migration rows, so the Samba
// administrators are set while the unit is still a domain member, and the
// domain row leaves the domain afterwards; the next run sets them for the
// workgroup.
bool SecondRunMayChange(const std::string &path, const FileState &first, const FileState &second)
{
    return path == "/usr/orva/etc/smb.conf" && SameButKeyLines(first, second, "admin users");
}

// A file of requests holding whole lines of the reference's only (or no
// file): requests may be lost, none torn.
bool WholeLinesOf(const FileState &want, const FileState &got)
{
    if (!got.present) {
        return true;
    }
    if (got.kind != 'f' || (!got.content.empty() && got.content.back() != '\n')) {
        return false;
    }
    if (want.present && !SameEntry(want, got)) {
        return false;
    }
    const std::vector<std::string> have = AllLines(want.present ? want.content : "");
    for (const std::string &line : AllLines(got.content)) {
        if (std::find(have.begin(), have.end(), line) == have.end()) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string SweepOutcome::Report(const std::string &label) const
{
    std::string what = label + " " + (err == 0 ? "cut before" : strerrorname_np(err) + std::string(" at")) + " " +
                       std::to_string(at.n) + " " + at.op + " " + at.path + (at.to.empty() ? "" : " -> " + at.to) +
                       " (after " + (after.empty() ? "the start" : after) + ")" +
                       (sameAs != 0 ? ", ends as after " + std::to_string(sameAs) : "");
    std::string report;
    if (!fReached) {
        report += what + ": the run never came to that call (exit " + std::to_string(status) + ")\n";
    }
    if (!silentLoss.empty()) {
        report += what + ": exit " + std::to_string(status) + " although " + silentLoss + "\n";
    }
    for (const std::string &d : differences) {
        report += what + ": differs " + d + "\n";
    }
    for (const std::string &l : leftovers) {
        report += what + ": left " + l + "\n";
    }
    return report;
}

CrashSweep::Run CrashSweep::Program(std::vector<std::string> argv)
{
    return [argv] { return ExitStatus(RunProgram(argv)); };
}

CrashSweep::Run CrashSweep::Forked(std::function<int()> fn)
{
    return [fn] {
        fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            _exit(fn() < 0 ? 255 : 0);
        }
        int ws = 0;
        while (pid > 0 && waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
        }
        return pid > 0 ? ExitStatus(ws) : -1;
    };
}

namespace {

enum : uint32_t { kAskTask = 1, kAskProgram = 2 };

bool ReadFull(int fd, void *p, size_t cb)
{
    for (size_t got = 0; got < cb;) {
        const ssize_t n = read(fd, static_cast<char *>(p) + got, cb - got);
        if (n <= 0 && !(n < 0 && errno == EINTR)) {
            return false;
        }
        got += n > 0 ? static_cast<size_t>(n) : 0;
    }
    return true;
}

bool WriteFull(int fd, const void *p, size_t cb)
{
    for (size_t put = 0; put < cb;) {
        // A server gone is an answer missing, never a SIGPIPE.
        const ssize_t n = send(fd, static_cast<const char *>(p) + put, cb - put, MSG_NOSIGNAL);
        if (n <= 0 && !(n < 0 && errno == EINTR)) {
            return false;
        }
        put += n > 0 ? static_cast<size_t>(n) : 0;
    }
    return true;
}

template <typename T> void Append(std::string *pOut, const T &value)
{
    pOut->append(reinterpret_cast<const char *>(&value), sizeof(value));
}

template <typename T> bool Take(int fd, T *pValue)
{
    return ReadFull(fd, pValue, sizeof(*pValue));
}

// The server: one request at a time, each answered with the run's status.
[[noreturn]] void Serve(int fd)
{
    if (__sanitizer_purge_allocator != nullptr) {
        __sanitizer_purge_allocator();
    }
    for (;;) {
        uint32_t kind = 0;
        if (!Take(fd, &kind)) {
            _exit(0);
        }
        int32_t status = -1;
        if (kind == kAskTask) {
            RunServer::Task fn = nullptr;
            uintptr_t a = 0, b = 0;
            if (!Take(fd, &fn) || !Take(fd, &a) || !Take(fd, &b)) {
                _exit(1);
            }
            const pid_t pid = fork();
            if (pid == 0) {
                close(fd);
                _exit(fn(a, b) < 0 ? 255 : 0);
            }
            int ws = 0;
            while (pid > 0 && waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
            }
            status = pid > 0 ? ExitStatus(ws) : -1;
        } else if (kind == kAskProgram) {
            uint32_t count = 0;
            if (!Take(fd, &count)) {
                _exit(1);
            }
            std::vector<std::string> argv(count);
            for (std::string &arg : argv) {
                uint32_t cch = 0;
                if (!Take(fd, &cch)) {
                    _exit(1);
                }
                arg.resize(cch);
                if (!ReadFull(fd, arg.data(), cch)) {
                    _exit(1);
                }
            }
            status = ExitStatus(RunProgram(argv));
        }
        if (!WriteFull(fd, &status, sizeof(status))) {
            _exit(1);
        }
    }
}

}  // namespace

RunServer::RunServer()
{
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        ADD_FAILURE() << "RunServer: no socket: " << strerror(errno);
        return;
    }
    fflush(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        close(fds[0]);
        Serve(fds[1]);
    }
    close(fds[1]);
    fd_ = fds[0];
    if (pid_ < 0) {
        ADD_FAILURE() << "RunServer: fork: " << strerror(errno);
    }
}

RunServer::~RunServer()
{
    close(fd_);
    int ws = 0;
    while (pid_ > 0 && waitpid(pid_, &ws, 0) < 0 && errno == EINTR) {
    }
}

int RunServer::Ask(const std::string &request)
{
    int32_t status = -1;
    if (pid_ <= 0 || !WriteFull(fd_, request.data(), request.size()) || !Take(fd_, &status)) {
        ADD_FAILURE() << "RunServer: the server is gone";
        return -1;
    }
    return status;
}

CrashSweep::Run RunServer::Forked(Task fn, uintptr_t a, uintptr_t b)
{
    std::string request;
    Append(&request, static_cast<uint32_t>(kAskTask));
    Append(&request, fn);
    Append(&request, a);
    Append(&request, b);
    return [this, request] { return Ask(request); };
}

CrashSweep::Run RunServer::Program(std::vector<std::string> argv)
{
    std::string request;
    Append(&request, static_cast<uint32_t>(kAskProgram));
    Append(&request, static_cast<uint32_t>(argv.size()));
    for (const std::string &arg : argv) {
        Append(&request, static_cast<uint32_t>(arg.size()));
        request += arg;
    }
    return [this, request] { return Ask(request); };
}

CrashSweep::CrashSweep(Run run, std::vector<std::string> folders) : run_(std::move(run)), folders_(std::move(folders))
{
}

CrashSweep::CrashSweep(Run run, std::vector<std::string> folders, SweepModel *pModel)
    : run_(std::move(run)), folders_(std::move(folders)), model_(pModel)
{
}

namespace {

std::string Folder(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// The kept paths the calls name, and their folders.
void CallScope(const std::vector<MutatingCall> &calls, std::set<std::string> *pPaths, std::set<std::string> *pDirs)
{
    for (const MutatingCall &c : calls) {
        for (const std::string *pPath : {&c.path, &c.to}) {
            if (!pPath->empty() && KeptPath(*pPath)) {
                pPaths->insert(*pPath);
                pDirs->insert(Folder(*pPath));
            }
        }
    }
}

// Both names of every rename: a folder renamed takes along what it holds,
// which no call names.
std::set<std::string> RenamedTrees(const std::vector<MutatingCall> &calls)
{
    std::set<std::string> roots;
    for (const MutatingCall &c : calls) {
        if (c.op == "rename") {
            for (const std::string *pPath : {&c.path, &c.to}) {
                if (KeptPath(*pPath)) {
                    roots.insert(*pPath);
                }
            }
        }
    }
    return roots;
}

// The entries below root: those the snapshot holds and those there now.
void TreeBelow(const std::string &root, const Snapshot &snap, std::set<std::string> *pPaths)
{
    const std::string prefix = root + "/";
    for (auto it = snap.lower_bound(prefix); it != snap.end() && it->first.compare(0, prefix.size(), prefix) == 0;
         ++it) {
        pPaths->insert(it->first);
    }
    struct stat st;
    if (lstat(root.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::vector<std::string> now;
        EntriesBelow(root, st.st_dev, &now);
        pPaths->insert(now.begin(), now.end());
    }
}

// The folders, their entries now, and the given paths.
std::vector<std::string> ScopePaths(const std::set<std::string> &dirs, const std::set<std::string> &paths)
{
    std::set<std::string> all = paths;
    for (const std::string &dir : dirs) {
        all.insert(dir);
        if (DIR *pDir = opendir(dir.c_str())) {
            while (dirent *pEnt = readdir(pDir)) {
                if (strcmp(pEnt->d_name, ".") != 0 && strcmp(pEnt->d_name, "..") != 0) {
                    all.insert((dir == "/" ? "" : dir) + "/" + pEnt->d_name);
                }
            }
            closedir(pDir);
        }
    }
    return {all.begin(), all.end()};
}

}  // namespace

namespace {

// Pictures dir's entries into *pModel, each folder's below it but a folder
// of the host's own the case never wrote into (on the root's overlay, its
// copy in the upper layer is made with the first change below it): that
// one by its names.
void PictureTree(const std::string &dir, dev_t overlay, SweepModel *pModel)
{
    std::vector<std::string> paths;
    if (DIR *pDir = opendir(dir.c_str())) {
        while (dirent *pEnt = readdir(pDir)) {
            if (strcmp(pEnt->d_name, ".") != 0 && strcmp(pEnt->d_name, "..") != 0) {
                paths.push_back(dir + "/" + pEnt->d_name);
            }
        }
        closedir(pDir);
    }
    Snapshot snap = TakeSnapshot(paths, &pModel->cache);
    for (auto &[path, s] : snap) {
        struct stat st;
        if (s.kind != 'd' || lstat(path.c_str(), &st) != 0) {
        } else if (st.st_dev == overlay && lstat((kUpperLayer + path).c_str(), &st) != 0) {
            pModel->unpictured.insert(path);
        } else {
            PictureTree(path, overlay, pModel);
        }
        pModel->files[path] = std::move(s);
    }
}

}  // namespace

SweepModel CrashSweep::WholePicture(const std::vector<std::string> &folders)
{
    SweepModel model;
    model.files = TakeSnapshot(folders, &model.cache);
    struct stat st;
    const dev_t overlay = stat("/", &st) == 0 ? st.st_dev : 0;
    for (const std::string &folder : folders) {
        if (model.files[folder].kind == 'd') {
            PictureTree(folder, overlay, &model);
        }
    }
    Snapshot &snap = model.files;
    std::set<std::string> elsewhere;
    const std::string upper = kUpperLayer;
    for (std::string path : FilesTheCaseWrote()) {
        if (Below(path, upper)) {
            path.erase(0, upper.size());
        }
        for (; KeptPath(path) && path != "/" && snap.count(path) == 0; path = Folder(path)) {
            elsewhere.insert(path);
        }
    }
    for (auto &[path, s] : TakeSnapshot({elsewhere.begin(), elsewhere.end()}, &model.cache)) {
        snap[path] = s;
    }
    return model;
}

int CrashSweep::Follow(const Run &run, SweepModel *pModel)
{
    CutSwitch(0);
    const int status = run();
    CutSwitchOff();
    Refresh(MutatingCalls(), pModel);
    return status;
}

void CrashSweep::Refresh(const std::vector<MutatingCall> &calls, SweepModel *pModel)
{
    std::set<std::string> paths, dirs;
    CallScope(calls, &paths, &dirs);
    // Files made without a numbered call (created empty, copied by a
    // program's own means): the root's upper layer holds every file written.
    const std::string upper = kUpperLayer;
    for (std::string path : FilesTheCaseWrote()) {
        if (Below(path, upper)) {
            path.erase(0, upper.size());
        }
        for (; KeptPath(path) && path != "/" && pModel->files.count(path) == 0; path = Folder(path)) {
            paths.insert(path);
        }
    }
    // A run changes more than its numbered calls show: a mode or owner set,
    // a file rewritten by a program's own means, an entry made or removed.
    // A model left behind would lay a later sweep's unit in a state no run
    // left (and its restore would hide what a cut does to that file): every
    // entry it holds is looked at again and read again where its status
    // changed (the model and its cache are taken together), but the host's
    // folders it holds by their names alone.
    for (const auto &[path, s] : pModel->files) {
        struct stat st;
        if (pModel->unpictured.count(path) != 0) {
        } else if (lstat(path.c_str(), &st) != 0 ? s.present : pModel->cache.Known(path, st) == nullptr) {
            paths.insert(path);
        }
    }
    for (const std::string &root : RenamedTrees(calls)) {
        TreeBelow(root, pModel->files, &paths);
    }
    Snapshot now = TakeSnapshot(ScopePaths(dirs, paths), &pModel->cache);
    // The entries made in a folder the model held, with all below them.
    std::vector<std::string> made;
    for (const auto &[path, s] : now) {
        const auto was = pModel->files.find(path);
        if (s.kind != 'd' || pModel->unpictured.count(path) != 0 || was == pModel->files.end() ||
            (was->second.present && was->second.kind != 'd') || was->second.content == s.content) {
            continue;
        }
        for (const std::string &name : Lines(s.content)) {
            const std::string entry = (path == "/" ? "" : path) + "/" + name;
            struct stat st;
            if (now.count(entry) != 0 || !KeptPath(entry) || lstat(entry.c_str(), &st) != 0) {
                continue;
            }
            made.push_back(entry);
            if (S_ISDIR(st.st_mode)) {
                EntriesBelow(entry, st.st_dev, &made);
            }
        }
    }
    for (auto &[path, s] : TakeSnapshot(made, &pModel->cache)) {
        now[path] = std::move(s);
    }
    for (auto &[path, s] : now) {
        pModel->files[path] = std::move(s);
    }
}

void CrashSweep::Widen(const std::vector<MutatingCall> &calls)
{
    std::set<std::string> paths, dirs;
    CallScope(calls, &paths, &dirs);
    for (const std::string &dir : dirs) {
        if (!scopeDirs_.insert(dir).second) {
            continue;
        }
        paths.insert(dir);
        for (const auto &[path, s] : model_->files) {
            if (Folder(path) == dir) {
                paths.insert(path);
            }
        }
        for (const std::string &unpictured : model_->unpictured) {
            if (Below(dir, unpictured)) {
                for (const std::string &path : ScopePaths({dir}, {})) {
                    paths.insert(path);
                }
                break;
            }
        }
    }
    for (const std::string &root : RenamedTrees(calls)) {
        scopeTrees_.insert(root);
    }
    for (const std::string &root : scopeTrees_) {
        TreeBelow(root, model_->files, &paths);
    }
    for (const std::string &path : paths) {
        if (pristine_.count(path) != 0) {
            continue;
        }
        const auto it = model_->files.find(path);
        bool fPictured = it != model_->files.end();
        for (const std::string &folder : folders_) {
            fPictured = fPictured || Below(path, folder);
        }
        FileState was = fPictured && it != model_->files.end() ? it->second : FileState();
        if (fPictured && it == model_->files.end()) {
            was = Before(path);
        }
        if (!fPictured) {
            // A folder the model never saw is taken as one that stood
            // before (removing it would take what else it holds); a file
            // may have stood before the reference too.
            was = TakeSnapshot({path})[path];
            EXPECT_TRUE(was.kind == 'd') << path << " lies outside the pictured trees";
        }
        pristine_[path] = was;
        // The reference made no call on it.
        if (reference_.count(path) == 0 && !calls_.empty()) {
            reference_[path] = pristine_[path];
        }
        if (again_.count(path) == 0 && !again_.empty()) {
            again_[path] = pristine_[path];
        }
    }
}

FileState CrashSweep::Before(const std::string &path) const
{
    for (const std::string &unpictured : model_->unpictured) {
        if (path == unpictured || !Below(path, unpictured)) {
            continue;
        }
        // Nothing written below the name under the unpictured folder: it
        // stands as the host has it. Written there and not among the
        // folder's names then: made since.
        const size_t end = path.find('/', unpictured.size() + 1);
        const std::string first = path.substr(0, end);
        struct stat st;
        if (lstat((kUpperLayer + first).c_str(), &st) != 0) {
            return TakeSnapshot({path})[path];
        }
        const std::vector<std::string> names = Lines(model_->files.at(unpictured).content);
        if (std::find(names.begin(), names.end(), first.substr(unpictured.size() + 1)) == names.end()) {
            return FileState();
        }
        ADD_FAILURE() << path << " changed below " << unpictured
                      << ", a folder of the host's the sweep pictured by its names alone";
        return TakeSnapshot({path})[path];
    }
    return FileState();
}

bool CrashSweep::Kept(const MutatingCall &call)
{
    return KeptPath(call.path) || (!call.to.empty() && KeptPath(call.to));
}

// The compared trees, and every kept file the root wrote elsewhere,
// including those an earlier picture saw.
Snapshot CrashSweep::Picture()
{
    if (model_ != nullptr) {
        std::set<std::string> paths;
        for (const auto &[path, s] : pristine_) {
            paths.insert(path);
        }
        for (const auto &[path, s] : reference_) {
            paths.insert(path);
        }
        for (const std::string &root : scopeTrees_) {
            TreeBelow(root, {}, &paths);
        }
        return TakeSnapshot(ScopePaths(scopeDirs_, paths), &cache_);
    }
    Snapshot snap = TakeTreeSnapshot(folders_, &cache_);
    std::vector<std::string> elsewhere;
    const std::string upper = kUpperLayer;
    for (std::string path : FilesTheCaseWrote()) {
        if (Below(path, upper)) {
            path.erase(0, upper.size());
        }
        bool fSkip = !KeptPath(path);
        for (const std::string &folder : folders_) {
            fSkip = fSkip || Below(path, folder);
        }
        if (!fSkip) {
            elsewhere.push_back(path);
        }
    }
    for (const auto &[path, s] : pristine_) {
        if (snap.find(path) == snap.end()) {
            elsewhere.push_back(path);
        }
    }
    for (const auto &[path, s] : reference_) {
        if (snap.find(path) == snap.end()) {
            elsewhere.push_back(path);
        }
    }
    for (auto &[path, s] : TakeSnapshot(elsewhere, &cache_)) {
        snap[path] = s;
    }
    return snap;
}

void CrashSweep::Boot()
{
    const std::vector<std::string> now = VolatileEntries();
    for (auto it = now.rbegin(); it != now.rend(); ++it) {
        const auto want = pristineVolatile_.find(*it);
        if (want == pristineVolatile_.end() || !want->second.present) {
            struct stat st;
            if (lstat(it->c_str(), &st) == 0) {
                EXPECT_EQ(S_ISDIR(st.st_mode) ? rmdir(it->c_str()) : unlink(it->c_str()), 0)
                    << *it << ": " << strerror(errno);
            }
        }
    }
    std::vector<std::string> paths;
    for (const auto &[path, want] : pristineVolatile_) {
        paths.push_back(path);
    }
    const Snapshot got = TakeSnapshot(paths, &cache_);
    for (const auto &[path, want] : pristineVolatile_) {
        if (want.present && !(got.at(path) == want)) {
            Put(path, want);
        }
    }
}

void CrashSweep::Restore()
{
    Boot();
    const Snapshot now = Picture();
    for (auto it = now.rbegin(); it != now.rend(); ++it) {
        const auto want = pristine_.find(it->first);
        if (it->second.present && (want == pristine_.end() || !want->second.present)) {
            RemoveTree(it->first);
        }
    }
    for (const auto &[path, want] : pristine_) {
        const auto got = now.find(path);
        if (want.present && (got == now.end() || !(got->second == want))) {
            Put(path, want);
        }
    }
}

int CrashSweep::Reference()
{
    // Files that hold a time then hold the same one after every run.
    SetWallClock(time(nullptr));
    FixedRandom(true);
    if (model_ == nullptr) {
        pristine_ = Picture();
    }
    pristineVolatile_ = TakeSnapshot(VolatileEntries(), &cache_);
    CutSwitch(0);
    const size_t mark = SyslogMark();
    const int status = run_();
    CutSwitchOff();
    refLog_ = SyslogTextsSince(mark);
    calls_ = MutatingCalls();
    if (model_ != nullptr) {
        Widen(calls_);
    }
    reference_ = Picture();
    // The run of the boot after it: where a later row changes what an
    // earlier one set (the Samba administrators are set while the unit is
    // still a domain member, and a migration row then leaves the domain),
    // the first run's files are not the second's, and a run after a cut in
    // the last rows or after a failed run ends as the second does.
    Boot();
    CutSwitch(0);
    run_();
    CutSwitchOff();
    if (model_ != nullptr) {
        Widen(MutatingCalls());
    }
    again_ = Picture();
    secondRunChanges_.clear();
    std::vector<std::string> differences, made;
    Diff(reference_, again_, &differences, &made);
    for (const std::string &m : made) {
        secondRunChanges_.push_back("made " + m);
    }
    for (const std::string &d : differences) {
        const std::string path = PathOf(d);
        if (!SecondRunMayChange(path, At(reference_, path), At(again_, path))) {
            secondRunChanges_.push_back(d);
        }
    }
    return status;
}

void CrashSweep::Compare(SweepOutcome *pOut)
{
    Compare(pOut, Picture());
}

void CrashSweep::Compare(SweepOutcome *pOut, const Snapshot &now)
{
    Diff(reference_, now, &pOut->differences, &pOut->leftovers);
    if (pOut->err != 0 && pOut->status == 255) {
        ExcuseWalkEffects(pOut->at, now, &pOut->differences);
    }
    // A run after a cut in the last rows, or after a failed run, may end as
    // the next boot's run does.
    std::erase_if(pOut->differences, [&](const std::string &d) {
        const std::string path = PathOf(d);
        const FileState got = At(now, path);
        return got == At(again_, path) && SecondRunMayChange(path, At(reference_, path), got);
    });
}

SweepOutcome CrashSweep::Cut(unsigned n)
{
    return FailOnce(n, 0);
}

SweepOutcome CrashSweep::FailOnce(unsigned n, int err)
{
    SweepOutcome out;
    out.err = err;
    Restore();
    CutSwitch(n, err);
    const size_t mark = SyslogMark();
    out.status = run_();
    CutSwitchOff();
    out.fReached = CutReached();
    // A run that never came to call n is named by the reference's call n.
    for (const std::vector<MutatingCall> &made : {MutatingCalls(), calls_}) {
        for (const MutatingCall &c : made) {
            if (out.at.n == 0 && c.n == n) {
                out.at = c;
            }
        }
    }
    walkFiles_.clear();
    for (const MutatingCall &c : MutatingCalls()) {
        if (c.n > n && Kept(c)) {
            walkFiles_.insert(RewrittenFile(c.op == "rename" ? c.to : c.path));
        }
    }
    const std::vector<std::string> trail = ObservedTrail(SyslogTextsSince(mark));
    out.after = trail.empty() ? "" : trail.back();
    if (model_ != nullptr) {
        Widen(MutatingCalls());
    }
    // The boot that follows empties the volatile folders.
    Boot();
    const Snapshot left = Picture();
    std::vector<std::string> differing, extra;
    Diff(reference_, left, &differing, &extra);
    if (err != 0) {
        std::vector<std::string> lost = differing;
        // The thumbnail and video queues: their row answers 0 whatever the
        // queue writes did, as the step is specified (a request lost is
        // asked for again by hand). A queue left with a torn line, or one
        // neither run wrote, still counts.
        std::erase_if(lost, [&](const std::string &d) {
            const std::string path = PathOf(d);
            return (path == "/var/spool/thumb_create.queue" || path == "/var/spool/flv_create.queue") &&
                   (WholeLinesOf(At(reference_, path), At(left, path)) ||
                    WholeLinesOf(At(pristine_, path), At(left, path)));
        });
        if (!lost.empty() && out.status != 255) {
            out.silentLoss = lost.front() +
                             (lost.size() > 1 ? " (and " + std::to_string(lost.size() - 1) + " more)" : "");
        }
    }
    // The run that follows depends on the kept files alone: a run that
    // left them as an earlier one did (a cut before a file's sync leaves
    // what a cut before its rename leaves) ends as that one did; one that
    // left them as the reference did, as the reference's second run.
    if (differing.empty() && extra.empty()) {
        Compare(&out, again_);
        return out;
    }
    const uint64_t key = Hash(left);
    if (const auto it = afterCut_.find(key); it != afterCut_.end()) {
        out.sameAs = it->second.at.n;
        out.differences = it->second.differences;
        out.leftovers = it->second.leftovers;
        return out;
    }
    // It runs every row again.
    CutSwitch(0);
    run_();
    CutSwitchOff();
    if (model_ != nullptr) {
        Widen(MutatingCalls());
    }
    Compare(&out);
    afterCut_[key] = out;
    return out;
}

namespace {

// A row that failed (the run exits 255) while the walk went on: later rows
// act on what it left, as they are made to, and the next run cannot take
// back what they did to files it no longer changes. Nothing is lost.
struct WalkEffect {
    const char *szFailed;     // the file whose write failed; null: any
    const char *szDiffering;  // a file that then differs
    enum Kind {
        // Holding the reference's lines, comments and blank lines too, in
        // another order (the file the failed call was on, or one the run
        // went on to change after it).
        kReordered,
        // The same, but for comment lines it may lack.
        kDumped,
        // A copy of szFailed the run took after the failed call, lacking
        // changes the run made to it before.
        kEarlierCopy,
    } kind;
};
const WalkEffect kWalkEffects[] = {
    // Settings whose order nothing reads: a later row appends its keys to
    // the file the failed row left, and the next run adds the failed row's
    // keys after them.
    {nullptr, "/etc/orvainfo.conf", WalkEffect::kReordered},
    {nullptr, "/usr/orva/etc/php/user-setting.ini", WalkEffect::kReordered},
    // The account files a later row rewrites when it finds the privilege
    // file as a failed row left it.
    {nullptr, "/etc/passwd", WalkEffect::kReordered},
    {nullptr, "/etc/shadow", WalkEffect::kReordered},
    // A later row's store dumps them from the cache, in uid order, the
    // Samba file without its comment lines (as the dump is specified).
    {nullptr, "/usr/orva/etc/private/smbpasswd", WalkEffect::kDumped},
    // A failed smb.conf rewrite before the domain leave: the leave's copy
    // is smb.conf as it stood, without that change (the next run makes it
    // in smb.conf alone).
    {"/usr/orva/etc/smb.conf", "/usr/orva/etc/smb.conf.bak", WalkEffect::kEarlierCopy},
};

}  // namespace

void CrashSweep::ExcuseWalkEffects(const MutatingCall &failed, const Snapshot &now,
                                   std::vector<std::string> *pDifferences)
{
    // A temporary's call is on the file it is renamed to.
    std::string file = failed.op == "rename" ? failed.to : RewrittenFile(failed.path);
    for (const MutatingCall &c : calls_) {
        if (failed.op != "rename" && c.op == "rename" && c.path == failed.path) {
            file = c.to;
            break;
        }
    }
    for (const WalkEffect &e : kWalkEffects) {
        if (e.szFailed != nullptr && file != e.szFailed) {
            continue;
        }
        if (e.kind != WalkEffect::kEarlierCopy && file != e.szDiffering && walkFiles_.count(e.szDiffering) == 0) {
            continue;
        }
        std::erase_if(*pDifferences, [&](const std::string &d) {
            if (PathOf(d) != e.szDiffering) {
                return false;
            }
            const FileState want = At(reference_, e.szDiffering), got = At(now, e.szDiffering);
            switch (e.kind) {
            case WalkEffect::kReordered:
                return SameLinesReordered(want, got);
            case WalkEffect::kDumped:
                return SameEntriesCommentsDropped(want, got);
            case WalkEffect::kEarlierCopy:
                return CopyLackingRunChanges(At(pristine_, e.szFailed), want, got);
            }
            return false;
        });
    }
}

std::vector<std::pair<std::string, unsigned>> CrashSweep::Rounds() const
{
    std::map<std::string, std::string> renamedTo;
    for (const MutatingCall &c : calls_) {
        if (c.op == "rename") {
            renamedTo.emplace(c.path, c.to);
        }
    }
    std::map<std::string, unsigned> round;
    std::set<std::string> open;
    std::string lastCommitted;
    std::vector<std::pair<std::string, unsigned>> rounds;
    for (const MutatingCall &c : calls_) {
        const auto it = renamedTo.find(c.path);
        const std::string file = c.op == "rename" ? c.to : it != renamedTo.end() ? it->second : c.path;
        const bool fCommits = Commits(c);
        if (fCommits && c.op != "rename" && lastCommitted != file && open.erase(file) != 0) {
            // Written in place again after another file's change.
            round[file]++;
        }
        rounds.emplace_back(file, round[file]);
        if (fCommits) {
            lastCommitted = file;
            if (c.op == "rename") {
                open.erase(file);
                round[file]++;
            } else {
                open.insert(file);
            }
        }
    }
    return rounds;
}

std::vector<unsigned> CrashSweep::FirstWriteSyncRename() const
{
    const std::vector<std::pair<std::string, unsigned>> rounds = Rounds();
    std::vector<unsigned> points;
    std::set<std::tuple<std::string, std::string, unsigned>> seen;
    for (size_t i = 0; i < calls_.size(); i++) {
        const MutatingCall &c = calls_[i];
        if (!Kept(c)) {
            continue;
        }
        const std::string kind = c.op == "flush" ? "write" : c.op;
        if (kind == "unlink" || kind == "truncate") {
            if (!Temporary(c.path)) {
                points.push_back(c.n);
            }
        } else if (seen.insert({kind, rounds[i].first, rounds[i].second}).second) {
            points.push_back(c.n);
        }
    }
    return points;
}

bool CrashSweep::RewritesAFile() const
{
    // A round is counted only once something was committed in it.
    const std::vector<std::pair<std::string, unsigned>> rounds = Rounds();
    for (size_t i = 0; i < calls_.size(); i++) {
        if (Commits(calls_[i]) && rounds[i].second >= 1) {
            return true;
        }
    }
    return false;
}

// A name the reference made (it was not there before) and renamed or
// removed again, or one below a folder the reference made and renamed whole.
bool CrashSweep::Temporary(const std::string &path) const
{
    auto made = [this](const std::string &p) {
        const auto it = pristine_.find(p);
        return it == pristine_.end() || !it->second.present;
    };
    if (!made(path)) {
        return false;
    }
    for (const MutatingCall &c : calls_) {
        if ((c.op == "rename" || c.op == "unlink") && c.path == path) {
            return true;
        }
        if (c.op == "rename" && path.size() > c.path.size() && Below(path, c.path) && made(c.path)) {
            return true;
        }
    }
    return false;
}

bool CrashSweep::Commits(const MutatingCall &call) const
{
    return Kept(call) && call.op != "fsync" && (call.op == "rename" || !Temporary(call.path));
}

std::set<std::string> CrashSweep::FilesChanged() const
{
    std::set<std::string> files;
    for (const MutatingCall &c : calls_) {
        if (Commits(c)) {
            if (!Temporary(c.path)) {
                files.insert(c.path);
            }
            if (c.op == "rename") {
                files.insert(c.to);
            }
        }
    }
    return files;
}

bool CrashSweep::MakesFile() const
{
    for (const std::string &path : FilesChanged()) {
        const auto was = pristine_.find(path);
        const auto is = reference_.find(path);
        if ((was == pristine_.end() || !was->second.present) && is != reference_.end() && is->second.present) {
            return true;
        }
    }
    return false;
}

}  // namespace novatortest
