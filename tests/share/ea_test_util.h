// Fixtures shared by the extended-attribute tests.
#ifndef ORVA_TESTS_SHARE_EA_TEST_UTIL_H
#define ORVA_TESTS_SHARE_EA_TEST_UTIL_H

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "sandbox/harness.h"

namespace eatest {

// A two-entry AppleDouble file holding fork: header, {9, 50, 32}, {2, 82, n}.
inline std::string AdoubleStream(const std::string &fork)
{
    std::string s("\x00\x05\x16\x07\x00\x02\x00\x00", 8);
    s += "Mac OS X        ";
    s += std::string("\x00\x02", 2);
    s += std::string("\x00\x00\x00\x09\x00\x00\x00\x32\x00\x00\x00\x20", 12);
    s += std::string("\x00\x00\x00\x02\x00\x00\x00\x52\x00\x00\x00", 11) + (char)fork.size();
    s += std::string(32, '\0') + fork;
    return s;
}

// The stand-in program's calls once there are n of them (background
// notices), or what there is after five seconds.
inline std::vector<orvatest::FakeCall> WaitForCalls(const char *szProgram, size_t n)
{
    for (int i = 0; i < 100; i++) {
        std::vector<orvatest::FakeCall> calls = orvatest::FakeProgramCalls(szProgram);
        if (calls.size() >= n) {
            return calls;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return orvatest::FakeProgramCalls(szProgram);
}

}  // namespace eatest

#endif
