/*
 * Makes the copy tests' volumes, options and files, and records what the copy calls back. The
 * callbacks take no context argument, so they share the one record in Calls(), which lasts until a
 * test resets it.
 */
#include "copy_test_util.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "sandbox/disk_harness.h"
#include "sandbox/harness.h"

namespace copytest {

void TwoVolumes(const std::string &opts2)
{
    orvatest::MountTmpfs("/volume1");
    orvatest::MountTmpfs("/volume2", 0, opts2);
}

ORVACOPYOPT Opts()
{
    ORVACOPYOPT opt;
    memset(&opt, 0, sizeof(opt));
    return opt;
}

Seen &Calls()
{
    static Seen s;
    return s;
}

void Progress(uint64_t cbDone, uint64_t cbAll)
{
    Calls().progress.emplace_back(cbDone, cbAll);
}

void Error(const char *szPath, uint32_t err)
{
    Calls().errors.emplace_back(szPath, err);
}

int Cancel()
{
    Seen &s = Calls();
    ++s.cancelCalls;
    if (s.cancelAt == 0) {
        return 0;
    }
    // Calls count from 1: with cancelAt 3, the third answers 1 and the fourth 0 again, unless
    // cancelAlways is set.
    return s.cancelCalls == s.cancelAt || (s.cancelAlways && s.cancelCalls > s.cancelAt) ? 1 : 0;
}

ORVACOPYOPT RecordingOpts()
{
    ORVACOPYOPT opt = Opts();
    opt.pfnProgress = Progress;
    opt.pfnError = Error;
    opt.pfnCancel = Cancel;
    return opt;
}

std::string Bytes(size_t cb, unsigned seed)
{
    std::string s(cb, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < cb; ++i) {
        x = x * 1103515245u + 12345u;
        // The lowest bits of such a generator repeat after a few steps, so higher ones are taken.
        s[i] = static_cast<char>(x >> 16);
    }
    return s;
}

void SparseFile(const std::string &path, uint64_t cb)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(pwrite(fd, "head", 4, 0), 4);
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(cb)), 0);
    // Up to 8 bytes there is no tail; a size of 2 leaves just "he".
    if (cb > 8) {
        ASSERT_EQ(pwrite(fd, "tail", 4, static_cast<off_t>(cb - 4)), 4);
    }
    close(fd);
}

}  // namespace copytest
