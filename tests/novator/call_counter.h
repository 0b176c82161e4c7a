// Counts the flock and usleep calls of this test program (the definitions
// in call_counter.cpp stand in front of the C library's and pass every call
// on), so that retry loops are checked try by try.
#ifndef NOVATOR_TEST_CALL_COUNTER_H
#define NOVATOR_TEST_CALL_COUNTER_H

#include <vector>

namespace novatortest {

struct CallCounts {
    unsigned flockNonBlockingExclusive = 0;  // flock(fd, LOCK_EX | LOCK_NB)
    std::vector<unsigned> usleeps;           // arguments of usleep
};

void CallCountsReset();
const CallCounts &CallCountsGet();

}  // namespace novatortest

#endif
