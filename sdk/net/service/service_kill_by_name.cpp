#include <signal.h>
#include <unistd.h>

#include <string>

#include "orva/errcheck.h"
#include "service_control_internal.h"

namespace {

// SIGKILL cannot be refused, but a process that has ended stays listed until
// its parent reaps it: the rounds are bounded.
constexpr int kRounds = 10;
constexpr useconds_t kRoundGap = 100000;

}  // namespace

extern "C" int ORVAServiceKillByName(const char *szName)
{
    ORVA_CHECK_ARG(szName != nullptr && *szName != '\0', -1);
    std::vector<pid_t> pids;
    for (int round = 0;; ++round) {
        if (orva::service::ExactNamePids(szName, &pids) < 0) {
            return -1;
        }
        if (pids.empty()) {
            return 0;
        }
        if (round == kRounds) {
            break;
        }
        for (pid_t pid : pids) {
            kill(pid, SIGKILL);
        }
        usleep(kRoundGap);
    }
    std::string left;
    for (pid_t pid : pids) {
        left += (left.empty() ? "" : " ") + std::to_string(pid);
    }
    ORVA_LOG("%s still running after %d rounds of SIGKILL: %s", szName, kRounds, left.c_str());
    return -1;
}
