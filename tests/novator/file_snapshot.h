// The state of a set of paths, to compare before and after a step runs.
#ifndef NOVATOR_TEST_FILE_SNAPSHOT_H
#define NOVATOR_TEST_FILE_SNAPSHOT_H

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

// lstat and content of each path; a missing path is recorded as absent.
Snapshot TakeSnapshot(const std::vector<std::string> &paths);
// The same for every entry below each folder (links not followed), the
// folders included.
Snapshot TakeTreeSnapshot(const std::vector<std::string> &folders);
// One line per path that differs ("" when none), for test messages.
std::string SnapshotDiff(const Snapshot &before, const Snapshot &after);

}  // namespace novatortest

#endif
