/*
 * Defines flock, usleep and fputs in front of the C library's, notes each call of interest in one
 * shared record and passes it on. Only fputs waits for the first CallCountsReset(); the other two
 * count from the start.
 */
#include "call_counter.h"

#include <dlfcn.h>
#include <stdio.h>
#include <sys/file.h>
#include <unistd.h>

namespace novatortest {

namespace {
CallCounts g_counts;
bool g_fRecording = false;
}

void CallCountsReset()
{
    g_fRecording = false;
    g_counts = CallCounts();
    g_fRecording = true;
}

const CallCounts &CallCountsGet()
{
    // The reference is to the live record, so later calls and resets show through it.
    return g_counts;
}

std::vector<int> ProgressWrites(char cStage)
{
    std::vector<int> percents;
    for (const std::string &text : g_counts.fputsTexts) {
        int percent;
        char cTail;
        // For stage '3', "3:40:" followed by six spaces yields 40.
        if (text.size() > 2 && text[0] == cStage && text[1] == ':' &&
            sscanf(text.c_str() + 2, "%d%c", &percent, &cTail) == 2 && cTail == ':' &&
            text.compare(text.size() - 6, 6, "      ") == 0) {
            percents.push_back(percent);
        }
    }
    return percents;
}

}  // namespace novatortest

extern "C" int flock(int fd, int op)
{
    using Fn = int (*)(int, int);
    // RTLD_NEXT finds the definition after this one; calling flock by name would recurse.
    static Fn s_real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "flock"));
    if (op == (LOCK_EX | LOCK_NB)) {
        novatortest::g_counts.flockNonBlockingExclusive++;
    }
    return s_real(fd, op);
}

extern "C" int usleep(useconds_t us)
{
    using Fn = int (*)(useconds_t);
    static Fn s_real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "usleep"));
    novatortest::g_counts.usleeps.push_back(us);
    return s_real(us);
}

extern "C" int fputs(const char *szText, FILE *fp)
{
    using Fn = int (*)(const char *, FILE *);
    static Fn s_real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "fputs"));
    // Console output is left out, so test messages do not mix with the recorded texts.
    if (novatortest::g_fRecording && fp != stdout && fp != stderr) {
        novatortest::g_counts.fputsTexts.push_back(szText);
    }
    return s_real(szText, fp);
}
