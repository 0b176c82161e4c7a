// The stand-in kernel's cut switch and fixed random switch
// (fakekernel/fk_cut.cpp, fakekernel/fk_random.cpp): a run stopped just
// before its nth write, flush, sync, truncate, rename or unlink as by a power
// cut, and random draws that are the same in every run.
#ifndef ORVA_TEST_CUT_HARNESS_H
#define ORVA_TEST_CUT_HARNESS_H

#include <sys/types.h>

#include <string>
#include <vector>

namespace orvatest {

// A mutating call the switch numbered.
struct MutatingCall {
    unsigned n = 0;    // from 1, across every process of the run
    pid_t pid = 0;
    std::string op;    // "write", "flush", "fsync", "truncate", "rename", "unlink"
    std::string path;  // absolute; a rename's old name
    std::string to;    // a rename's new name
};

// From now on numbers every mutating call on a file made by a process of
// the root started after this call (the processes alive now, the test's
// own, are never counted nor killed): write, pwrite, writev and
// copy_file_range into a regular file, the flush of a stream with bytes
// pending (fflush, fclose), fsync and fdatasync of a regular file,
// truncate and ftruncate, unlink of anything but a folder, rename of any
// name. The record starts empty. With at > 0 the call numbered `at` is
// never made: with err 0 every process of the root but the ones alive now
// and PID 1 is killed first (SIGKILL, the whole run at once, as a power
// cut); otherwise that call fails once with errno err.
void CutSwitch(unsigned at = 0, int err = 0);
void CutSwitchOff();
// Whether the call numbered `at` came.
bool CutReached();
// The calls numbered since the switch was turned on, in order.
std::vector<MutatingCall> MutatingCalls();

// While on, every process of the root draws the same random bytes in every
// run (getrandom, getentropy, "/dev/urandom") and srand and srandom seed
// with one fixed value.
void FixedRandom(bool fOn);

}  // namespace orvatest

#endif
