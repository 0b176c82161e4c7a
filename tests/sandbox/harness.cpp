#include "harness.h"

#include <ctype.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

namespace orvatest {

namespace {

const char kSyslogCapture[] = "/.sandbox/syslog";
// Starts with a control byte rather than '<', so it cannot be taken for a message with a priority;
// SyslogSince drops records by this prefix.
const char kMarker[] = "\x01orva-sandbox-mark ";

// Appends to out rather than replacing it. False means the open or a read failed; after a failed
// read, out keeps the bytes read so far.
bool ReadWhole(const std::string &path, std::string &out)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // One allocation sized from the file: every fresh page of a growing copy
    // costs a fault, and a program image is tens of megabytes.
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        out.reserve(out.size() + static_cast<size_t>(st.st_size));
    }
    char buf[65536];
    ssize_t cb;
    while ((cb = read(fd, buf, sizeof(buf))) > 0) {
        out.append(buf, static_cast<size_t>(cb));
    }
    close(fd);
    return cb == 0;
}

// Maps a program path to its settings folder: "/bin/ps" with /bin linked to /usr/bin becomes
// "/usr/bin/ps", then "/.sandbox/fakebin/_usr_bin_ps". Only the folder part is resolved, so the
// program itself need not exist; if the folder cannot be resolved, the path is used as given.
std::string FakeDir(const std::string &path)
{
    // The stand-in finds itself through /proc/self/exe, which names the real
    // path (/bin/ps is /usr/bin/ps on a merged /usr).
    std::string dir = path.substr(0, path.rfind('/'));
    char szReal[PATH_MAX];
    std::string real = realpath(dir.empty() ? "/" : dir.c_str(), szReal) != nullptr
                           ? std::string(szReal) + path.substr(path.rfind('/'))
                           : path;
    // A program directly below "/" gives "/" + "/ps" = "//ps"; one slash is dropped so that the
    // folder name has a single leading "_".
    if (real.compare(0, 2, "//") == 0) {
        real.erase(0, 1);
    }
    for (char &c : real) {
        if (c == '/') {
            c = '_';
        }
    }
    return "/.sandbox/fakebin/" + real;
}

std::string Unescape(const std::string &s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] != '\\' || i + 1 >= s.size()) {
            out += s[i];
            continue;
        }
        char c = s[++i];
        if (c == 'n') {
            out += '\n';
        } else if (c == 'x' && i + 2 < s.size()) {
            out += static_cast<char>(strtol(s.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// Sends a marker through /dev/log and waits until the runner has written it:
// every message sent before is then in the capture. Returns the offset just
// past the marker's record and, in *pStart, the offset of the record.
size_t Sync(size_t *pStart)
{
    // Process id and counter together make each marker distinct, so a marker of an earlier call or
    // of another process is not taken for this one.
    static unsigned s_seq;
    std::string marker = kMarker + std::to_string(getpid()) + "-" + std::to_string(++s_seq);
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    struct sockaddr_un addr;
    memset(&addr, 0, sizeof(addr));
    addr.sun_family = AF_UNIX;
    strcpy(addr.sun_path, "/dev/log");
    ssize_t sent = sendto(fd, marker.data(), marker.size(), 0, reinterpret_cast<struct sockaddr *>(&addr),
                          sizeof(addr));
    close(fd);
    if (sent < 0) {
        ADD_FAILURE() << "cannot reach /dev/log: " << strerror(errno);
        return 0;
    }
    // Up to 1000 rounds of 5 ms, so about five seconds at least before giving up. The capture is
    // read afresh each round because the runner is still adding to it.
    for (int i = 0; i < 1000; i++) {
        std::string cap;
        ReadWhole(kSyslogCapture, cap);
        size_t off = 0;
        while (off + 4 <= cap.size()) {
            // A record is a four-byte length in native byte order, then that many bytes; memcpy is
            // used because the length may lie at an unaligned offset.
            uint32_t len;
            memcpy(&len, cap.data() + off, 4);
            // The last record may be only partly written yet; stop here and look again in the next
            // round.
            if (off + 4 + len > cap.size()) {
                break;
            }
            if (cap.compare(off + 4, len, marker) == 0) {
                if (pStart != nullptr) {
                    *pStart = off;
                }
                return off + 4 + len;
            }
            off += 4 + len;
        }
        // The test's own wait: real, and not counted, under the sleep switch.
        struct timespec ts = {0, 5 * 1000 * 1000};
        syscall(SYS_nanosleep, &ts, nullptr);
    }
    ADD_FAILURE() << "syslog capture did not see the marker";
    return 0;
}

// Splits "<13>Jan  1 00:00:00 prog[12]: hi" into priority 13, ident "prog[12]" and text "hi": '>'
// is at 3, so the ident starts at 3 + 1 + 16 = 20. Without a "<...>" head the priority is -1 and
// the text is the raw message.
SyslogLine Parse(const std::string &raw)
{
    SyslogLine line{-1, "", raw};
    if (raw.empty() || raw[0] != '<') {
        return line;
    }
    size_t gt = raw.find('>');
    if (gt == std::string::npos) {
        return line;
    }
    line.priority = atoi(raw.c_str() + 1);
    size_t pos = gt + 1 + 16;  // "Mmm dd hh:mm:ss "
    if (pos > raw.size()) {
        return line;
    }
    // The first ": " after the time stamp ends the ident; without one, the whole rest is the text
    // and the ident stays empty.
    size_t colon = raw.find(": ", pos);
    if (colon == std::string::npos) {
        line.text = raw.substr(pos);
    } else {
        line.ident = raw.substr(pos, colon - pos);
        line.text = raw.substr(colon + 2);
    }
    if (!line.text.empty() && line.text.back() == '\n') {
        line.text.pop_back();
    }
    return line;
}

// The whole text must match, not just a part. Plain characters are compared one by one, and a text
// that ends early fails at its terminator, so t never runs past it.
bool Match(const char *p, const char *t)
{
    while (*p != '\0') {
        if (strncmp(p, "<digits>", 8) == 0) {
            if (!isdigit(static_cast<unsigned char>(*t))) {
                return false;
            }
            // Takes the whole run of digits and never gives one back: "<digits>5" does not match
            // "125", because nothing is left for the 5.
            while (isdigit(static_cast<unsigned char>(*t))) {
                t++;
            }
            p += 8;
            continue;
        }
        if (strncmp(p, "<any>", 5) == 0) {
            // Tries the rest of the pattern at each position, from the empty run up to the
            // terminator, so "<any>" at the end of a pattern matches whatever is left.
            for (const char *q = t;; q++) {
                if (Match(p + 5, q)) {
                    return true;
                }
                if (*q == '\0') {
                    return false;
                }
            }
        }
        if (*p != *t) {
            return false;
        }
        p++;
        t++;
    }
    return *t == '\0';
}

}  // namespace

// Creates each prefix in turn: for "/a/b" first "/a", then, when no further slash is found, the
// full path, as substr with npos takes everything. An existing entry is accepted and keeps its
// mode.
void MkdirP(const std::string &path, mode_t mode)
{
    for (size_t pos = 1; pos != std::string::npos;) {
        pos = path.find('/', pos + 1);
        std::string cur = path.substr(0, pos);
        if (mkdir(cur.c_str(), mode) != 0 && errno != EEXIST) {
            ADD_FAILURE() << "mkdir " << cur << ": " << strerror(errno);
            return;
        }
    }
}

// The ASSERT macros return from this function only, so a caller goes on after a failure unless it
// checks for one.
void WriteFile(const std::string &path, const std::string &content, mode_t mode, uid_t uid, gid_t gid)
{
    size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0) {
        MkdirP(path.substr(0, slash));
    }
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << "open " << path << ": " << strerror(errno);
    ASSERT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size())) << path;
    // Owner before mode: a change of owner can clear the set-user-ID and set-group-ID bits. fchmod
    // also sets the mode without regard to the umask, which open would apply.
    ASSERT_EQ(fchown(fd, uid, gid), 0) << path;
    ASSERT_EQ(fchmod(fd, mode), 0) << path;
    close(fd);
}

std::string ReadFile(const std::string &path)
{
    std::string out;
    if (!ReadWhole(path, out)) {
        ADD_FAILURE() << "cannot read " << path << ": " << strerror(errno);
    }
    return out;
}

// Looks at the entry itself, so a symbolic link counts as existing even when its target does not.
bool FileExists(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Follows links, unlike FileExists. The mask keeps the set-ID and sticky bits as well as the nine
// permission bits; a failed stat gives 0.
mode_t FileMode(const std::string &path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        ADD_FAILURE() << "stat " << path << ": " << strerror(errno);
        return 0;
    }
    return st.st_mode & 07777;
}

namespace {

// Regular files below dir that lie on the file system of dev: another mount
// below it (a host folder bound in) is not walked.
void OwnFilesBelow(const std::string &dir, dev_t dev, std::vector<std::string> *pFiles)
{
    DIR *d = opendir(dir.c_str());
    if (d == nullptr) {
        return;
    }
    // The names are collected and the folder closed before descending, so a deep tree does not
    // hold one open descriptor per level.
    std::vector<std::string> names;
    while (struct dirent *e = readdir(d)) {
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) {
            names.push_back(e->d_name);
        }
    }
    closedir(d);
    for (const std::string &name : names) {
        const std::string path = dir + "/" + name;
        struct stat st;
        // lstat on a mount point reports the device of what is mounted there, so the comparison
        // stops the walk at its top folder.
        if (lstat(path.c_str(), &st) != 0 || st.st_dev != dev) {
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            OwnFilesBelow(path, dev, pFiles);
        } else if (S_ISREG(st.st_mode)) {
            pFiles->push_back(path);
        }
    }
}

// Adds one pair per entry: its relative path, which TreePicture sorts by, and the finished text.
// rel grows along with dir, so the picture does not depend on where the tree lies.
void PictureBelow(const std::string &dir, const std::string &rel, const std::string &skipName,
                  std::vector<std::pair<std::string, std::string>> *pEntries)
{
    DIR *d = opendir(dir.c_str());
    if (d == nullptr) {
        return;
    }
    std::vector<std::string> names;
    while (struct dirent *e = readdir(d)) {
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0 && e->d_name != skipName) {
            names.push_back(e->d_name);
        }
    }
    closedir(d);
    for (const std::string &name : names) {
        const std::string path = dir + "/" + name;
        const std::string relPath = rel + "/" + name;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) {
            continue;
        }
        char kind = S_ISDIR(st.st_mode) ? 'd' : S_ISREG(st.st_mode) ? 'f' : S_ISLNK(st.st_mode) ? 'l' : '?';
        char head[32];
        // For a regular file of mode 0644 named a, the line begins "./a f 644"; the line feed is
        // replaced by no later text, so size and hash or link target follow on a line of their
        // own.
        snprintf(head, sizeof(head), " %c %o\n", kind, static_cast<unsigned>(st.st_mode & 07777));
        std::string line = relPath + head;
        if (kind == 'f') {
            std::string bytes;
            ReadWhole(path, bytes);
            uint64_t h = 14695981039346656037ull;  // FNV-1a: short lines in a failure message
            for (unsigned char c : bytes) {
                h = (h ^ c) * 1099511628211ull;
            }
            char sum[48];
            snprintf(sum, sizeof(sum), "%zu bytes %016llx\n", bytes.size(), static_cast<unsigned long long>(h));
            line += sum;
        } else if (kind == 'l') {
            char target[PATH_MAX];
            // readlink writes no terminator, so the string is built from the returned length; a
            // failed call leaves an empty target.
            ssize_t n = readlink(path.c_str(), target, sizeof(target));
            line += std::string(target, n > 0 ? static_cast<size_t>(n) : 0) + "\n";
        }
        pEntries->emplace_back(relPath, line);
        if (kind == 'd') {
            PictureBelow(path, relPath, skipName, pEntries);
        }
    }
}

}  // namespace

// Compares whole contents, so a file that merely contains the bytes among others is not found, and
// empty bytes find the empty files. A file that cannot be read fails the test through ReadFile.
std::vector<std::string> FilesHolding(const std::string &dir, const std::string &bytes)
{
    std::vector<std::string> found;
    DIR *pDir = opendir(dir.c_str());
    if (pDir == nullptr) {
        return found;
    }
    while (struct dirent *pEnt = readdir(pDir)) {
        const std::string name = pEnt->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        const std::string path = dir + "/" + name;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) {
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            std::vector<std::string> more = FilesHolding(path, bytes);
            found.insert(found.end(), more.begin(), more.end());
        } else if (S_ISREG(st.st_mode) && ReadFile(path) == bytes) {
            found.push_back(path);
        }
    }
    closedir(pDir);
    return found;
}

std::string TreePicture(const std::string &dir, const std::string &skipName)
{
    std::vector<std::pair<std::string, std::string>> entries;
    PictureBelow(dir, ".", skipName, &entries);
    // Folder order is arbitrary, so sorting is what makes two pictures comparable. The order is by
    // bytes: "./a-b" comes between "./a" and "./a/b", as '-' sorts before '/'.
    std::sort(entries.begin(), entries.end());
    std::string out;
    for (const auto &e : entries) {
        out += e.second;
    }
    return out;
}

// Each start folder is walked with its own device number, since these folders may be separate
// mounts. Without the upper layer the test fails, but the other folders are still listed.
std::vector<std::string> FilesTheCaseWrote()
{
    std::vector<std::string> files;
    struct stat st;
    if (stat(kUpperLayer, &st) != 0) {
        ADD_FAILURE() << "no view of the root's upper layer at " << kUpperLayer;
    } else {
        OwnFilesBelow(kUpperLayer, st.st_dev, &files);
    }
    for (const char *szDir : {"/tmp", "/run", "/var/log", "/dev/shm"}) {
        if (stat(szDir, &st) == 0) {
            OwnFilesBelow(szDir, st.st_dev, &files);
        }
    }
    return files;
}

size_t SyslogMark()
{
    return Sync(nullptr);
}

std::vector<SyslogLine> SyslogSince(size_t mark)
{
    // Takes the start of the new marker, not its end, so the marker itself stays outside the
    // range. If Sync fails, this stays 0 and no line is returned.
    size_t end = 0;
    Sync(&end);
    std::string cap;
    ReadWhole(kSyslogCapture, cap);
    std::vector<SyslogLine> lines;
    // A mark is the offset just past a marker record, so it falls on a record boundary; any other
    // offset would misread message bytes as a length.
    size_t off = mark;
    while (off + 4 <= end) {
        uint32_t len;
        memcpy(&len, cap.data() + off, 4);
        std::string raw = cap.substr(off + 4, len);
        off += 4 + len;
        // Markers of other SyslogMark or SyslogSince calls can lie within the range and are not
        // part of the log under test.
        if (raw.compare(0, sizeof(kMarker) - 1, kMarker) != 0) {
            lines.push_back(Parse(raw));
        }
    }
    return lines;
}

std::vector<std::string> SyslogTextsSince(size_t mark)
{
    std::vector<std::string> texts;
    for (const SyslogLine &line : SyslogSince(mark)) {
        texts.push_back(line.text);
    }
    return texts;
}

bool TextMatches(const std::string &pattern, const std::string &text)
{
    return Match(pattern.c_str(), text.c_str());
}

::testing::AssertionResult SyslogHas(size_t mark, const std::string &pattern)
{
    // The texts are fetched once, so the lines listed in a failure are exactly those that were
    // tried.
    std::vector<std::string> texts = SyslogTextsSince(mark);
    for (const std::string &text : texts) {
        if (TextMatches(pattern, text)) {
            return ::testing::AssertionSuccess();
        }
    }
    auto res = ::testing::AssertionFailure() << "no syslog line matches \"" << pattern << "\"; lines:";
    for (const std::string &text : texts) {
        res << "\n  \"" << text << "\"";
    }
    return res;
}

void InstallFakeProgram(const std::string &path, const FakeProgram &cfg)
{
    std::string bin;
    ASSERT_TRUE(ReadWhole(ORVA_FAKEBIN, bin)) << ORVA_FAKEBIN;
    // Removed first so that the new program gets a file of its own: writing in place would follow
    // a link to its target, and fails with ETXTBSY while the old program is running.
    unlink(path.c_str());
    WriteFile(path, bin, 0755);
    // Must come after WriteFile, which creates missing parent folders: FakeDir resolves the folder
    // and would otherwise fall back to the unresolved path.
    std::string dir = FakeDir(path);
    MkdirP(dir);
    auto put = [&](const std::string &name, const std::string &value) { WriteFile(dir + "/" + name, value); };
    // A stand-in installed again starts from nothing: no calls, no answers
    // of its earlier set-up.
    if (DIR *pDir = opendir(dir.c_str())) {
        while (struct dirent *pEnt = readdir(pDir)) {
            if (pEnt->d_name[0] != '.') {
                unlink((dir + "/" + pEnt->d_name).c_str());
            }
        }
        closedir(pDir);
    }
    put("stdout", cfg.out);
    put("stderr", cfg.err);
    // With scriptStatus set, no "exit" file is written; the folder was emptied above, so none is
    // left over from an earlier set-up either.
    if (!cfg.scriptStatus) {
        put("exit", std::to_string(cfg.exitCode));
    }
    // Answers for single calls go to numbered files: outN[2] becomes "stdout.2".
    for (const auto &[n, out] : cfg.outN) {
        put("stdout." + std::to_string(n), out);
    }
    for (const auto &[n, code] : cfg.exitN) {
        put("exit." + std::to_string(n), std::to_string(code));
    }
    std::string env;
    for (const std::string &name : cfg.env) {
        env += name + "\n";
    }
    put("env", env);
    // The remaining settings get a file only when they differ from their default, so a missing
    // file stands for the default.
    if (!cfg.script.empty()) {
        put("script", cfg.script);
    }
    for (const auto &[n, script] : cfg.scriptN) {
        put("script." + std::to_string(n), script);
    }
    if (cfg.sleepMs != 0) {
        put("sleep", std::to_string(cfg.sleepMs));
    }
    if (cfg.signal != 0) {
        put("signal", std::to_string(cfg.signal));
    }
    for (const auto &[n, sig] : cfg.signalN) {
        put("signal." + std::to_string(n), std::to_string(sig));
    }
    if (cfg.noStdin) {
        put("nostdin", "");
    }
    if (cfg.ignoreSignal != 0) {
        put("sigign", std::to_string(cfg.ignoreSignal));
    }
}

// Reads the log line by line: "call " opens a new entry, and the "arg ", "env " and "stdin " lines
// after it fill that entry. No log means no calls and is not a failure.
std::vector<FakeCall> FakeProgramCalls(const std::string &path)
{
    std::vector<FakeCall> calls;
    std::string log;
    if (!ReadWhole(FakeDir(path) + "/log", log)) {
        return calls;
    }
    size_t pos = 0;
    while (pos < log.size()) {
        size_t eol = log.find('\n', pos);
        if (eol == std::string::npos) {
            eol = log.size();
        }
        std::string line = log.substr(pos, eol - pos);
        pos = eol + 1;
        if (line.compare(0, 5, "call ") == 0) {
            calls.emplace_back();
        } else if (calls.empty()) {
            continue;
        } else if (line.compare(0, 4, "arg ") == 0) {
            calls.back().argv.push_back(Unescape(line.substr(4)));
        } else if (line.compare(0, 4, "env ") == 0) {
            size_t eq = line.find('=');
            if (eq != std::string::npos) {
                // Split at the first '=': "env A=b=c" has it at 5, so the name is the one
                // character from 4, "A", and the value is "b=c".
                calls.back().env[line.substr(4, eq - 4)] = Unescape(line.substr(eq + 1));
            }
        } else if (line.compare(0, 6, "stdin ") == 0) {
            calls.back().hasStdin = true;
            calls.back().stdinData = Unescape(line.substr(6));
        }
    }
    return calls;
}

// Maps the state on first use and keeps the mapping for the life of the process. A failure is not
// remembered, so a later call tries again; callers must expect null.
FkState *FakeKernel()
{
    static FkState *s_pState;
    if (s_pState == nullptr) {
        int fd = open(FK_STATE_PATH, O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            ADD_FAILURE() << "no stand-in kernel state (not in an appliance root?)";
            return nullptr;
        }
        // Shared, so that changes made here reach the other processes that map the same file. The
        // mapping stays valid after the descriptor is closed.
        void *p = mmap(nullptr, sizeof(FkState), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        close(fd);
        if (p == MAP_FAILED) {
            ADD_FAILURE() << "mmap " << FK_STATE_PATH;
            return nullptr;
        }
        s_pState = static_cast<FkState *>(p);
    }
    return s_pState;
}

// Uses the next free slot and returns its index, the id for FaultHits, or -1 on failure. The
// pattern must leave room for its terminator in the fixed-size field.
int FaultAdd(FkOp op, const std::string &pattern, unsigned nth, int err, unsigned times)
{
    FkState *pState = FakeKernel();
    if (pState == nullptr) {
        return -1;
    }
    uint32_t i = pState->nFaults;
    if (i >= FK_MAX_FAULTS || pattern.size() >= FK_PATTERN_MAX) {
        ADD_FAILURE() << "too many faults or pattern too long";
        return -1;
    }
    FkFault &f = pState->faults[i];
    memset(&f, 0, sizeof(f));
    f.op = op;
    f.nth = nth;
    f.times = times;
    f.err = err;
    memcpy(f.szPattern, pattern.c_str(), pattern.size() + 1);
    // The count is raised last, with release order: a process that reads the new count with
    // acquire order then sees a completely filled entry.
    __atomic_store_n(&pState->nFaults, i + 1, __ATOMIC_RELEASE);
    return static_cast<int>(i);
}

// The id -1 of a failed FaultAdd is accepted and counts 0 hits.
unsigned FaultHits(int id)
{
    FkState *pState = FakeKernel();
    if (pState == nullptr || id < 0 || id >= FK_MAX_FAULTS) {
        return 0;
    }
    return __atomic_load_n(&pState->faults[id].hits, __ATOMIC_ACQUIRE);
}

void FaultClearAll()
{
    FkState *pState = FakeKernel();
    if (pState == nullptr) {
        return;
    }
    // The count goes to zero before the entries are wiped, so they are no longer counted as valid
    // while being cleared. Ids handed out earlier lose their hit counts, and FaultAdd gives out
    // the same numbers again.
    __atomic_store_n(&pState->nFaults, 0, __ATOMIC_RELEASE);
    memset(pState->faults, 0, sizeof(pState->faults));
}

namespace {

// The machine's monotonic clock, also where the sleep switch moves the
// root's clocks on.
double RealNow()
{
    struct timespec ts = {0, 0};
    syscall(SYS_clock_gettime, CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Joined with blanks and without quoting: meant for messages, not for running again.
std::string CommandLine(const std::vector<std::string> &argv)
{
    std::string line;
    for (const std::string &a : argv) {
        line += (line.empty() ? "" : " ") + a;
    }
    return line;
}

}  // namespace

int RunProgram(const std::vector<std::string> &argv, std::string *out, int limitSeconds)
{
    // Built before the fork: a thread of this process (a listener) may hold
    // the allocator's lock then, and the child would wait on it for ever.
    std::vector<char *> args;
    // The pointers refer to the strings in argv, which must stay unchanged until the spawn; the
    // list has to end with a null pointer.
    for (const std::string &a : argv) {
        args.push_back(const_cast<char *>(a.c_str()));
    }
    args.push_back(nullptr);
    int fds[2];
    if (args[0] == nullptr || pipe2(fds, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "RunProgram: no program or no pipe";
        return -1;
    }
    // Spawned, not forked: a copy of this (sanitized, large) process for
    // every program would cost more than many a program's own run. A group
    // of its own: a program past the limit is ended with all it started.
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    // Both pipe ends are close-on-exec, but the copy made as descriptor 1 is not, so the program
    // keeps just its standard output of the pipe.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t pid = -1;
    const int err = posix_spawn(&pid, args[0], &actions, &attr, args.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end has to go, or the read below would never see the end of the output.
    close(fds[1]);
    if (err != 0) {
        close(fds[0]);
        if (err != EAGAIN && err != ENOMEM) {
            // Encoded as a wait status: 127 << 8 is 32512, for which WEXITSTATUS gives 127.
            return 127 << 8;  // the program could not be run: exit status 127, as before a fork's exec
        }
        ADD_FAILURE() << "RunProgram: no process for " << argv[0] << ": " << strerror(err);
        return -1;
    }
    // This descriptor becomes readable when the process ends, so one ppoll can wait for output and
    // end together. If it cannot be had, fEnded starts true and the loop waits for the end of the
    // output alone.
    const int fdPid = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    std::string data;
    bool fOpen = true, fEnded = fdPid < 0;
    const double deadline = RealNow() + limitSeconds;
    // Real waits (raw system calls): the sleep switch would skip the time-outs.
    while (fOpen || !fEnded) {
        // Worked out anew each round, so the limit covers the whole run rather than each single
        // wait.
        const double left = deadline - RealNow();
        if (left <= 0) {
            break;
        }
        // ppoll ignores an entry with descriptor -1 and sets its revents to 0, so a finished side
        // no longer wakes the loop.
        struct pollfd rgPfd[2] = {{fOpen ? fds[0] : -1, POLLIN, 0}, {fEnded ? -1 : fdPid, POLLIN, 0}};
        const long long ns = static_cast<long long>(left * 1e9);
        // Whole seconds and the rest: 1.5 s left is 1500000000 ns, giving {1, 500000000}.
        const struct timespec ts = {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
        if (syscall(SYS_ppoll, rgPfd, 2, &ts, nullptr, 0) < 0 && errno != EINTR) {
            break;
        }
        // Tests for any event, not just POLLIN: a closed pipe may report only POLLHUP, and it
        // takes the read returning 0 to clear fOpen.
        if (rgPfd[0].revents != 0) {
            char buf[4096];
            const ssize_t cb = read(fds[0], buf, sizeof(buf));
            if (cb > 0) {
                data.append(buf, static_cast<size_t>(cb));
            } else if (cb == 0 || errno != EINTR) {
                fOpen = false;
            }
        }
        fEnded = fEnded || rgPfd[1].revents != 0;
    }
    close(fds[0]);
    if (fdPid >= 0) {
        close(fdPid);
    }
    if (fOpen || !fEnded) {
        ADD_FAILURE() << "RunProgram: " << CommandLine(argv)
                      << (fEnded ? " ended, but what it started holds its output," : " had not ended") << " after "
                      << limitSeconds << " s; killed";
        // The program leads its own group, so the negative id reaches what it started as well, as
        // long as that stayed in the group.
        kill(-pid, SIGKILL);
        kill(pid, SIGKILL);
    }
    int ws = -1;
    // Collects the ended program so that no zombie remains, and repeats when a signal interrupts
    // the wait.
    while (waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
    }
    if (out != nullptr) {
        *out = data;
    }
    return ws;
}

// Counts duplicates as well: "a=1" and " a = 2" are two lines of key "a", while "#a=1" has the key
// "#a". Lines without '=' do not count.
int LinesOfKey(const std::string &text, const std::string &key)
{
    int n = 0;
    for (size_t b = 0; b < text.size();) {
        size_t e = text.find('\n', b);
        // The last line may lack its line feed; it then reaches to the end of the text, and b
        // passes the size and ends the loop.
        e = e == std::string::npos ? text.size() : e;
        const std::string line = text.substr(b, e - b);
        const size_t eq = line.find('=');
        if (eq != std::string::npos) {
            std::string k = line.substr(0, eq);
            k.erase(0, k.find_first_not_of(" \t"));
            k.erase(k.find_last_not_of(" \t") + 1);
            n += k == key;
        }
        b = e + 1;
    }
    return n;
}

}  // namespace orvatest
