// The stand-in kernel's settable wall clock.
#ifndef ORVA_TEST_CLOCK_HARNESS_H
#define ORVA_TEST_CLOCK_HARNESS_H

#include <time.h>

namespace orvatest {

// From now on time, gettimeofday and clock_gettime(CLOCK_REALTIME) answer t
// (standing still) in this process and every process of the root; 0 gives
// the real clock back.
void SetWallClock(time_t t);

}  // namespace orvatest

#endif
