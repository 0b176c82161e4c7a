#include "rename_probe_harness.h"

#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "after_call_harness.h"
#include "harness.h"

namespace orvatest {

namespace {

constexpr const char *kProbe = "/.sandbox/rename_probe";
constexpr const char *kLog = "/.sandbox/rename_probe.log";

}  // namespace

void RenameLockProbe(const std::string &pattern)
{
    // Dropped whether the probe goes on or off, so no word of an earlier probe is read as one of
    // this.
    unlink(kLog);
    if (pattern.empty()) {
        unlink(kProbe);
        return;
    }
    WriteFile(kProbe, pattern);
}

std::vector<std::string> RenameLockProbes()
{
    std::vector<std::string> out;
    if (!FileExists(kLog)) {
        return out;
    }
    std::string text = ReadFile(kLog);
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        out.push_back(text.substr(start, end - start));
    }
    return out;
}

void RenameAfterNextOpen(const std::string &path, const std::string &replacement)
{
    WriteFile("/.sandbox/rename_after_open", path + "\n" + replacement + "\n");
}

void SwapAfterNextLook(const std::string &path, const std::string &other)
{
    WriteFile("/.sandbox/swap_after_look", path + "\n" + other + "\n");
}

void SwapBeforeNextChmod(const std::string &path, const std::string &other)
{
    SwapBeforeCall("chmod", path, 1, path, other);
}

std::string ReplacementPath(const std::string &parent, const std::string &name)
{
    // mkdtemp fills in the X's in place, so the returned path names the folder really made;
    // creating `name` in it is left to the caller.
    std::string dir = parent + "/replacement.XXXXXX";
    EXPECT_NE(mkdtemp(dir.data()), nullptr) << dir;
    return dir + "/" + name;
}

}  // namespace orvatest
