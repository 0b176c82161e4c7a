// Counts the flock and usleep calls of this test program and records the
// texts it writes with fputs (the definitions in call_counter.cpp stand in
// front of the C library's and pass every call on), so that retry loops
// and progress sequences are checked call by call.
#ifndef NOVATOR_TEST_CALL_COUNTER_H
#define NOVATOR_TEST_CALL_COUNTER_H

#include <string>
#include <vector>

namespace novatortest {

struct CallCounts {
    unsigned flockNonBlockingExclusive = 0;  // flock(fd, LOCK_EX | LOCK_NB)
    std::vector<unsigned> usleeps;           // arguments of usleep
    std::vector<std::string> fputsTexts;     // texts written with fputs
};

void CallCountsReset();
const CallCounts &CallCountsGet();
// The percents of stage cStage among the recorded progress texts, in order.
std::vector<int> ProgressWrites(char cStage);

}  // namespace novatortest

#endif
