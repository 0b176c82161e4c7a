// Stand-in programs that hold whoever waits for them (a tool that stops
// itself, one that never ends, one that ends at once and leaves a helper
// holding its output), and the run of a call that waits for one, its bound
// spent on the stand-in clock (sandbox/sleep_harness.h) once the program is
// in that state.
#ifndef ORVA_TEST_STALL_HARNESS_H
#define ORVA_TEST_STALL_HARNESS_H

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "harness.h"

namespace orvatest {

enum class Stall {
    kStopsItself,       // SIGSTOP once its call is recorded
    kOutlivesTheBound,  // a script waiting without end (opening a FIFO that nobody writes)
    kLeavesAHelper,     // ends at once; a helper of its process group keeps its standard output
};
const char *StallName(Stall stall);

// Adds the stall to call n (0: every call) of the stand-in set up in cfg; a
// script of cfg for that call runs after the helper is started. The program
// records its process group first (one stalled program at a time).
void AddStall(FakeProgram &cfg, Stall stall, unsigned n = 0);

struct HeldCall {
    bool fReturned = false;  // within the real limit (else the call was killed)
    int result = -1;         // what call gave
    uint64_t spentMs = 0;    // waits skipped on the stand-in clock
    double realSec = 0;      // real time from the start to the return
    pid_t pgid = 0;          // the stalled program's process group (0: none ran)
};

// Runs call in a child process (it gives its result as an int). Once the
// stalled program is in its state (stopped; waiting; ended with its helper
// waiting while the caller has not reaped it), the sleep switch goes on with
// the monotonic clock moving (SleepSwitch(true, true, true)) and the child's
// waits are woken to see it; it goes off again when a child of the caller
// ends (the stalled program, before the caller goes on to anything else)
// and when the call returns. With fSpend false the switch stays off: for a
// call not expected to wait for the program (its output goes nowhere the
// caller reads), which runs on meanwhile. A call not returned after limitSec
// real seconds is killed.
HeldCall CallHeldByStall(const std::function<int()> &call, bool fSpend = true, int limitSec = 30);

// The processes (zombies too) of process group pgid still there after up
// to `seconds` of waiting for them to go.
std::vector<pid_t> GroupLeft(pid_t pgid, int seconds = 5);

// Ends every process of the last stalled program's group and forgets it.
void EndStall();

}  // namespace orvatest

#endif
