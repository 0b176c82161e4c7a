/*
 * Fills the caller's array with the lookup program's answers for a host, at most nRes, and returns
 * how many were stored. Bad arguments or a failed run give 0.
 */
#include <sys/socket.h>

#include "net_internal.h"

extern "C" int NetNmbLookup(const char *szHost, ORVANETRESOLVE *rgRes, int nRes)
{
    std::string out;
    if (szHost == nullptr || rgRes == nullptr || nRes <= 0 || !orva::NetNmbRun(szHost, &out)) {
        return 0;
    }
    const std::vector<std::string> answers = orva::NetNmbAnswers(out, szHost, static_cast<size_t>(nRes));
    for (size_t i = 0; i < answers.size(); ++i) {
        rgRes[i].family = AF_INET;
        snprintf(rgRes[i].szAddr, sizeof(rgRes[i].szAddr), "%s", answers[i].c_str());
    }
    return static_cast<int>(answers.size());
}
