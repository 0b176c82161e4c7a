/*
 * Drives the cut and random switches through the state that FakeKernel() returns, and reads back
 * the log of numbered calls. CutSwitch arms a run, CutReached and MutatingCalls tell afterwards
 * what happened, and CutSwitchOff ends the counting. Arming empties the log, so the calls of one
 * run must be read before the next is armed.
 */
#include "cut_harness.h"

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "harness.h"

namespace orvatest {

namespace {

// The processes of the root now running (its own /proc).
std::vector<pid_t> RootProcesses()
{
    std::vector<pid_t> pids;
    if (DIR *pDir = opendir("/proc")) {
        while (dirent *pEnt = readdir(pDir)) {
            char *pEnd = nullptr;
            const long pid = strtol(pEnt->d_name, &pEnd, 10);
            // Only names that are numbers throughout are processes; "self" or "meminfo" fail this
            // test.
            if (pEnd != pEnt->d_name && *pEnd == '\0') {
                pids.push_back(static_cast<pid_t>(pid));
            }
        }
        closedir(pDir);
    }
    return pids;
}

}  // namespace

void CutSwitch(unsigned at, int err)
{
    FkState *pState = FakeKernel();
    ASSERT_NE(pState, nullptr);
    FkCut &cut = pState->cut;
    // The switch is off while its fields change, and the release store at the end publishes them
    // together, so a process that sees it on also sees the new fields.
    __atomic_store_n(&cut.on, 0u, __ATOMIC_RELEASE);
    const std::vector<pid_t> alive = RootProcesses();
    // On failure this returns with the switch still off.
    ASSERT_LE(alive.size(), static_cast<size_t>(FK_CUT_EXEMPT_MAX)) << "too many processes to keep";
    for (size_t i = 0; i < alive.size(); i++) {
        cut.exempt[i] = alive[i];
    }
    cut.nExempt = static_cast<uint32_t>(alive.size());
    cut.at = at;
    cut.err = err;
    cut.calls = 0;
    cut.reached = 0;
    truncate(FK_CUT_LOG, 0);
    __atomic_store_n(&cut.on, 1u, __ATOMIC_RELEASE);
}

void CutSwitchOff()
{
    FkState *pState = FakeKernel();
    if (pState != nullptr) {
        __atomic_store_n(&pState->cut.on, 0u, __ATOMIC_RELEASE);
    }
}

bool CutReached()
{
    FkState *pState = FakeKernel();
    return pState != nullptr && __atomic_load_n(&pState->cut.reached, __ATOMIC_ACQUIRE) != 0;
}

std::vector<MutatingCall> MutatingCalls()
{
    std::vector<MutatingCall> calls;
    if (!FileExists(FK_CUT_LOG)) {
        return calls;
    }
    std::istringstream in(ReadFile(FK_CUT_LOG));
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::istringstream fin(line);
        for (std::string field; std::getline(fin, field, '\t');) {
            fields.push_back(field);
        }
        // A line without a new name may yield only four fields; the missing ones become empty
        // strings.
        fields.resize(5);
        MutatingCall c;
        c.n = static_cast<unsigned>(strtoul(fields[0].c_str(), nullptr, 10));
        c.pid = static_cast<pid_t>(strtol(fields[1].c_str(), nullptr, 10));
        c.op = fields[2];
        c.path = fields[3];
        c.to = fields[4];
        calls.push_back(c);
    }
    // Processes append in the order they got their numbers, or nearly.
    std::stable_sort(calls.begin(), calls.end(), [](const MutatingCall &a, const MutatingCall &b) { return a.n < b.n; });
    return calls;
}

void FixedRandom(bool fOn)
{
    FkState *pState = FakeKernel();
    ASSERT_NE(pState, nullptr);
    // The bytes come from a fixed seed, so an existing file can be kept.
    if (fOn && !FileExists(FK_RANDOM_PATH)) {
        std::mt19937 gen(FK_RANDOM_SEED);
        std::string bytes(65536, '\0');
        for (char &c : bytes) {
            c = static_cast<char>(gen());
        }
        WriteFile(FK_RANDOM_PATH, bytes, 0444);
    }
    __atomic_store_n(&pState->fixedRandom, fOn ? 1u : 0u, __ATOMIC_RELEASE);
}

}  // namespace orvatest
