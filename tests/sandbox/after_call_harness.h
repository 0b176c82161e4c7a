// The stand-in kernel's act after a call (fakekernel/fk_after_call.cpp).
#ifndef ORVA_TEST_AFTER_CALL_HARNESS_H
#define ORVA_TEST_AFTER_CALL_HARNESS_H

#include <time.h>
#include <unistd.h>

#include <string>

#include "harness.h"

namespace orvatest {

namespace afterdetail {

inline void Lay(const std::string &call, const std::string &pattern, int nth, const std::string &action,
                const std::string &file, const std::string &content)
{
    unlink("/.sandbox/after_call.count");
    WriteFile("/.sandbox/after_call",
              call + "\n" + std::to_string(nth) + "\n" + pattern + "\n" + action + "\n" + file + "\n" + content);
}

}  // namespace afterdetail

// Calls: "close" (close, fclose), "fsync" (fsync, fdatasync), "futimens";
// the pattern is fnmatch(3) on the absolute path of the call's file. The nth
// matching call from now, in any process of the root, is followed before it
// returns by the act, once.

// The act: `file` is rewritten in place with `content`, and the file clock
// let tick past it (whatever is dated afterwards is later): another process
// writing a file between two calls of the code under test.
inline void RewriteAfterCall(const std::string &call, const std::string &pattern, int nth, const std::string &file,
                             const std::string &content)
{
    afterdetail::Lay(call, pattern, nth, "write", file, content);
}

// The act: the call's file gets the modification time of `file`, as from a
// file clock that has not ticked since `file` was written.
inline void HoldClockAfterCall(const std::string &call, const std::string &pattern, int nth, const std::string &file)
{
    afterdetail::Lay(call, pattern, nth, "hold", file, "");
}

// The act: `from` is renamed to `to`, as by another process moving a folder
// the code under test is walking.
inline void RenameAfterCall(const std::string &call, const std::string &pattern, int nth, const std::string &from,
                            const std::string &to)
{
    afterdetail::Lay(call, pattern, nth, "rename", from, to);
}

// Whether the act came.
inline bool AfterCallActed()
{
    return !FileExists("/.sandbox/after_call");
}

// Returns early in a second of the wall clock (waiting for the next one when
// less than 0.7 s is left), so that a short scenario falls in one second.
inline void EarlyInASecond()
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    if (now.tv_nsec > 300000000) {
        const struct timespec rest = {0, 1000000000 - now.tv_nsec + 1000000};
        nanosleep(&rest, nullptr);
    }
}

}  // namespace orvatest

#endif
