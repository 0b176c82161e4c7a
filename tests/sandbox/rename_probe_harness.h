// The stand-in kernel's rename lock probe (fakekernel/fk_rename_probe.cpp).
#ifndef ORVA_TEST_RENAME_PROBE_HARNESS_H
#define ORVA_TEST_RENAME_PROBE_HARNESS_H

#include <string>
#include <vector>

namespace orvatest {

// From now on every rename onto a path matching the fnmatch(3) pattern, in
// any process of the root, first tries to take the replaced file's flock
// (exclusive, non-blocking, through a descriptor of its own); the record
// starts empty. An empty pattern turns the probe off.
void RenameLockProbe(const std::string &pattern);
// One word per probed rename, in order: "held" (someone, the renaming
// process too, held a lock on the replaced file), "free", or "missing"
// (nothing was there).
std::vector<std::string> RenameLockProbes();

// The next open of exactly `path` that succeeds, in any process of the root,
// is followed at once by a rename of `replacement` over `path`, as when
// another process puts a new file there right after the open; once.
void RenameAfterNextOpen(const std::string &path, const std::string &replacement);
// The next look (stat, lstat, fstatat) at exactly `path` that succeeds, in
// any process of the root, is followed at once by an exchange of `path` and
// `other` (both must exist; folders too), as when another process swaps an
// entry between a look at it and its open; once.
void SwapAfterNextLook(const std::string &path, const std::string &other);
// The next chmod of exactly `path`, or fchmod of a descriptor of the file
// at `path`, in any process of the root, is preceded by an exchange of
// `path` and `other` (both must exist; folders too), as when another process
// puts a link in place of a new file or folder between its making and the
// change of its mode; once.
void SwapBeforeNextChmod(const std::string &path, const std::string &other);
// Where to make such a replacement: `name` in a folder of its own (0700,
// made with mkdtemp) below `parent`, on the file system of the path it
// replaces, so that no name a user could plant a link at is written.
std::string ReplacementPath(const std::string &parent, const std::string &name);

}  // namespace orvatest

#endif
