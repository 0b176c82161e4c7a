// The stand-in kernel's signal journal.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "sandbox/harness.h"
#include "sandbox/service_harness.h"

using namespace orvatest;

// Checks that the signal journal lists signals in the order they were sent, from this process and
// from another program, and leaves out those sent before it was started.
TEST(FakeKernel, KillJournalKeepsTheOrderOfSending)
{
    const pid_t first = StartHupRecorder("first");
    const pid_t second = StartHupRecorder("second");
    kill(first, SIGHUP);  // before the journal: not recorded
    KillJournalStart();
    kill(second, SIGHUP);
    // Signal 0 only tests whether the process exists and gets no entry.
    kill(first, 0);
    kill(first, SIGHUP);
    EXPECT_EQ(RunProgram({"/bin/kill", "-TERM", std::to_string(second)}), 0);
    const std::vector<std::pair<pid_t, int>> expected = {{second, SIGHUP}, {first, SIGHUP}, {second, SIGTERM}};
    EXPECT_EQ(KillJournal(), expected);
    kill(first, SIGKILL);
    waitpid(first, nullptr, 0);
    waitpid(second, nullptr, 0);
}
