// The state of a set of paths, to compare before and after a step runs.
#ifndef NOVATOR_TEST_FILE_SNAPSHOT_H
#define NOVATOR_TEST_FILE_SNAPSHOT_H

#include <sys/stat.h>
#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace novatortest {

struct FileState {
    bool present = false;
    char kind = '-';      // 'f' file, 'd' folder, 'l' link, '?' other
    std::string content;  // a file's bytes, a link's target, a folder's sorted names
    mode_t mode = 0;      // permission bits (without following a link)
    uid_t uid = 0;
    gid_t gid = 0;
    bool operator==(const FileState &) const = default;
};

using Snapshot = std::map<std::string, FileState>;

// What earlier snapshots read, by path, with the status it was read under:
// a snapshot given the cache reads again only the files, links and folders
// whose inode, size or times changed since (or that changed too recently
// for the times to tell), so repeated snapshots of big trees cost a walk.
// A file above cbWhole bytes is recorded as its size and a hash of its
// bytes ("<N bytes, hash H>"): settings files stay readable in a diff,
// programs and databases cost nothing to copy.
struct SnapshotCache {
    size_t cbWhole = 16384;
    struct Entry {
        dev_t dev = 0;
        ino_t ino = 0;
        off_t size = 0;
        long long mtimeNs = 0;
        long long ctimeNs = 0;
        FileState state;
    };
    std::map<std::string, Entry> entries;
    // What a snapshot read of path under the status st, or null: the entry
    // changed since, or was never read, or was read too soon after a change
    // to be kept.
    const FileState *Known(const std::string &path, const struct stat &st) const;
};

// lstat and content of each path; a missing path is recorded as absent.
Snapshot TakeSnapshot(const std::vector<std::string> &paths, SnapshotCache *pCache = nullptr);
// The same for every entry below each folder (links not followed), the
// folders included.
Snapshot TakeTreeSnapshot(const std::vector<std::string> &folders, SnapshotCache *pCache = nullptr);
// One line per path that differs ("" when none), for test messages.
std::string SnapshotDiff(const Snapshot &before, const Snapshot &after);

}  // namespace novatortest

#endif
