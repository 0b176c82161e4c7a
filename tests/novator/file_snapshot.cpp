/*
 * Records what lstat and a read tell about each path, and turns two such records into a text of
 * differences. TakeTreeSnapshot walks folders into a list of paths and hands it to TakeSnapshot,
 * which asks the cache first, reads the content only on a miss, and then offers the result to the
 * cache. The caller owns the cache and passes the same one again to save reads. SnapshotDiff
 * compares finished snapshots and touches no file.
 */
#include "file_snapshot.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <stdio.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <utility>

namespace novatortest {

namespace {

std::string Describe(const FileState &s)
{
    if (!s.present) {
        return "absent";
    }
    std::ostringstream os;
    // The mode prints in octal, as 644; without std::dec the owner would too, and uid 1000 would
    // read 1750.
    os << s.kind << " mode " << std::oct << s.mode << std::dec << " owner " << s.uid << ":" << s.gid << " content ["
       << s.content << "]";
    return os.str();
}

std::string ReadAll(const std::string &path)
{
    std::string data;
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return "<unreadable>";
    }
    // Read in place, at the size the file has (it may grow meanwhile).
    struct stat st;
    size_t cb = 0;
    // One byte more than the size lets the last read find the end without filling the buffer: 100
    // bytes go into 101, and the next read returns 0. If the file grows and fills it, the buffer
    // doubles, since a read into no room would return 0 and look like the end.
    data.resize(fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<size_t>(st.st_size) + 1 : 4096);
    ssize_t n;
    while ((n = read(fd, data.data() + cb, data.size() - cb)) > 0) {
        cb += static_cast<size_t>(n);
        if (cb == data.size()) {
            data.resize(cb * 2);
        }
    }
    close(fd);
    data.resize(cb);
    return data;
}

std::string Names(const std::string &path)
{
    std::vector<std::string> names;
    if (DIR *pDir = opendir(path.c_str())) {
        while (dirent *pEnt = readdir(pDir)) {
            const std::string name = pEnt->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        closedir(pDir);
    }
    // readdir promises no order; unsorted, an unchanged folder could compare as different.
    std::sort(names.begin(), names.end());
    std::string all;
    for (const std::string &name : names) {
        all += name + "\n";
    }
    return all;
}

long long Ns(const struct timespec &ts)
{
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// A big file's bytes as its size and a hash (FNV-1a): enough to see a change.
std::string Digest(const std::string &path)
{
    const std::string data = ReadAll(path);
    uint64_t h = 0xcbf29ce484222325ull;
    // The bytes are taken as unsigned, since a negative char would flip the high bits of the hash
    // as well.
    for (unsigned char c : data) {
        h = (h ^ c) * 0x100000001b3ull;
    }
    char sz[64];
    snprintf(sz, sizeof(sz), "<%zu bytes, hash %016llx>", data.size(), static_cast<unsigned long long>(h));
    return sz;
}

// The content read under st, when the cache holds it.
const FileState *Cached(const SnapshotCache *pCache, const std::string &path, const struct stat &st)
{
    return pCache != nullptr ? pCache->Known(path, st) : nullptr;
}

// File times move in ticks of the kernel's coarse clock: a change made in
// the same tick as the read would keep them, so such a read is not kept.
void Remember(SnapshotCache *pCache, const std::string &path, const struct stat &st, const FileState &s)
{
    if (pCache == nullptr) {
        return;
    }
    // The kernel's clock, never the stand-in wall clock a test may have set.
    struct timespec now;
    syscall(SYS_clock_gettime, CLOCK_REALTIME_COARSE, &now);
    const long long kSettledNs = 200000000LL;
    // Both times must lie at least 200 ms back. A file changed at 10.000 s and read at 10.150 s is
    // not kept, since 10.200 is later than 10.150. A modification time in the future keeps the
    // file out of the cache until it has passed.
    if (Ns(st.st_ctim) + kSettledNs > Ns(now) || Ns(st.st_mtim) + kSettledNs > Ns(now)) {
        pCache->entries.erase(path);
        return;
    }
    SnapshotCache::Entry &e = pCache->entries[path];
    e.dev = st.st_dev;
    e.ino = st.st_ino;
    e.size = st.st_size;
    e.mtimeNs = Ns(st.st_mtim);
    e.ctimeNs = Ns(st.st_ctim);
    e.state = s;
}

}  // namespace

// The pointer leads into entries and holds only until that entry is erased or overwritten, so
// TakeSnapshot copies the state at once. The change time is compared too, because a new mode or
// owner moves it while size and modification time stay.
const FileState *SnapshotCache::Known(const std::string &path, const struct stat &st) const
{
    const auto it = entries.find(path);
    if (it == entries.end()) {
        return nullptr;
    }
    const Entry &e = it->second;
    const bool fSame = e.dev == st.st_dev && e.ino == st.st_ino && e.size == st.st_size &&
                       e.mtimeNs == Ns(st.st_mtim) && e.ctimeNs == Ns(st.st_ctim);
    return fSame ? &e.state : nullptr;
}

Snapshot TakeSnapshot(const std::vector<std::string> &paths, SnapshotCache *pCache)
{
    Snapshot snap;
    for (const std::string &path : paths) {
        FileState s;
        struct stat st;
        // Any failure of lstat, not just a missing path, leaves s at its defaults, which read as
        // absent.
        const bool fThere = lstat(path.c_str(), &st) == 0;
        if (fThere) {
            if (const FileState *pKnown = Cached(pCache, path, st)) {
                snap[path] = *pKnown;
                continue;
            }
        }
        if (fThere) {
            s.present = true;
            s.mode = st.st_mode & 07777;
            s.uid = st.st_uid;
            s.gid = st.st_gid;
            if (S_ISREG(st.st_mode)) {
                s.kind = 'f';
                // With the default limit a file of 16384 bytes is kept whole and one of 16385
                // becomes a digest; without a cache the size does not matter.
                s.content = pCache != nullptr && static_cast<size_t>(st.st_size) > pCache->cbWhole ? Digest(path)
                                                                                                   : ReadAll(path);
            } else if (S_ISDIR(st.st_mode)) {
                s.kind = 'd';
                s.content = Names(path);
            } else if (S_ISLNK(st.st_mode)) {
                s.kind = 'l';
                char target[4096];
                const ssize_t n = readlink(path.c_str(), target, sizeof(target));
                s.content.assign(target, n > 0 ? static_cast<size_t>(n) : 0);
                s.mode = 0;  // a link's own bits mean nothing
            } else {
                // Pipes, sockets and devices are not opened, as opening a pipe that has no writer
                // would block.
                s.kind = '?';
            }
            Remember(pCache, path, st, s);
        }
        // Must follow Remember, which copies s; moved from earlier, s would reach the cache
        // without its content.
        snap[path] = std::move(s);
    }
    return snap;
}

std::string SnapshotDiff(const Snapshot &before, const Snapshot &after)
{
    std::string diff;
    for (const auto &[path, s] : before) {
        const auto it = after.find(path);
        // A path missing from after counts as absent, so a path that was absent before and is not
        // listed now gives no line.
        const FileState other = it == after.end() ? FileState() : it->second;
        if (!(s == other)) {
            diff += path + ": " + Describe(s) + " -> " + Describe(other) + "\n";
        }
    }
    // A tree snapshot lists only what exists, so a file created between two of them turns up here.
    for (const auto &[path, s] : after) {
        if (before.find(path) == before.end()) {
            diff += path + ": not taken -> " + Describe(s) + "\n";
        }
    }
    return diff;
}

namespace {

// The folder is closed before going down, so only one is open at a time however deep the tree.
// lstat keeps links to folders from being entered, so a link to a parent cannot loop.
void PathsBelow(const std::string &dir, std::vector<std::string> &out)
{
    std::vector<std::string> names;
    if (DIR *pDir = opendir(dir.c_str())) {
        while (dirent *pEnt = readdir(pDir)) {
            const std::string name = pEnt->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        closedir(pDir);
    }
    for (const std::string &name : names) {
        const std::string path = dir + "/" + name;
        out.push_back(path);
        struct stat st;
        if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            PathsBelow(path, out);
        }
    }
}

}  // namespace

Snapshot TakeTreeSnapshot(const std::vector<std::string> &folders, SnapshotCache *pCache)
{
    std::vector<std::string> paths;
    for (const std::string &folder : folders) {
        paths.push_back(folder);
        PathsBelow(folder, paths);
    }
    return TakeSnapshot(paths, pCache);
}

}  // namespace novatortest
