// Another user's swap of an entry root stages in a folder others may write
// (a volume's "@tmp", a share writable by all), done by uid 1000 from a
// gated process (after_call_harness.h) right before a chosen call of root's.
#ifndef ORVA_TEST_STAGED_SWAP_HARNESS_H
#define ORVA_TEST_STAGED_SWAP_HARNESS_H

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "harness.h"

namespace orvatest {

constexpr uid_t kSwapUser = 1000;

// Root's own file a planted link leads to: "secret\n", mode 0600.
class RootSecret {
public:
    static constexpr const char *kPath = "/etc/orva-staged-secret";
    RootSecret() { WriteFile(kPath, "secret\n", 0600, 0, 0); }
    ::testing::AssertionResult Untouched() const
    {
        struct stat st;
        if (lstat(kPath, &st) != 0) {
            return ::testing::AssertionFailure() << kPath << " is gone";
        }
        if ((st.st_mode & 07777) != 0600 || st.st_uid != 0 || st.st_gid != 0 || ReadFile(kPath) != "secret\n") {
            return ::testing::AssertionFailure() << kPath << " changed: mode " << std::oct << (st.st_mode & 07777)
                                                 << std::dec << ", owner " << st.st_uid << ":" << st.st_gid;
        }
        return ::testing::AssertionSuccess();
    }
};

// A link to the secret, or a FIFO a process of his keeps open for reading
// (an open for reading then waits for a writer, for ever).
enum class SwapPlant { kLink, kFifo };

inline const char *SwapPlantName(SwapPlant plant)
{
    return plant == SwapPlant::kLink ? "link to root's file" : "FIFO kept open by him";
}

// Turns the calling process into his (uid and gid 1000, no other groups,
// umask 0). 0 or -1.
inline int BecomeHim()
{
    if (geteuid() == kSwapUser) {
        return 0;
    }
    if (setgroups(0, nullptr) != 0 || setresgid(kSwapUser, kSwapUser, kSwapUser) != 0 ||
        setresuid(kSwapUser, kSwapUser, kSwapUser) != 0) {
        return -1;
    }
    umask(0);
    return 0;
}

// His act, as uid 1000 (run it in a gated process, which it turns into
// his): `from` renamed to `aside` (unless from is empty), the folder
// `folder` made his own, 0777 (unless empty), and the plant put at `at`.
// 0, or the errno of the first step that failed (nothing after it done).
inline int HisSwap(const std::string &from, const std::string &aside, const std::string &folder, const std::string &at,
                   SwapPlant plant)
{
    if (BecomeHim() != 0) {
        return errno;
    }
    if (!from.empty() && rename(from.c_str(), aside.c_str()) != 0) {
        return errno;
    }
    if (!folder.empty() && mkdir(folder.c_str(), 0777) != 0) {
        return errno;
    }
    if (plant == SwapPlant::kLink) {
        return symlink(RootSecret::kPath, at.c_str()) == 0 ? 0 : errno;
    }
    if (mkfifo(at.c_str(), 0666) != 0) {
        return errno;
    }
    // Held open by him beyond the act (a minute at most).
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(at.c_str(), O_RDONLY | O_NONBLOCK);
        sleep(fd >= 0 ? 60 : 0);
        _exit(0);
    }
    return pid > 0 ? 0 : errno;
}

// Runs call in a process of his own now: its result (0..255; 255 when he
// could not be had).
inline int AsHimNow(const std::function<int()> &call)
{
    const pid_t pid = fork();
    if (pid == 0) {
        _exit(BecomeHim() == 0 ? call() & 0xff : 255);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace orvatest

#endif
