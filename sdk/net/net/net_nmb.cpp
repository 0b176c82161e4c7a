/*
 * Runs the external lookup program for a host and picks the answers out of its text. NetNmbRun
 * captures the output, and NetNmbAnswers takes the first word of each line that holds the host
 * followed by '<', up to nMax of them.
 */
#include <stdlib.h>

#include "net_internal.h"
#include "orva/proc.h"

namespace orva {

bool NetNmbRun(const char *szHost, std::string *pOut)
{
    // The lookup takes the host as its only argument: one beginning with
    // '-' would be read as an option.
    if (szHost[0] == '-') {
        return false;
    }
    char *rgszArgv[] = {const_cast<char *>(kNetNmbLookup), const_cast<char *>(szHost), nullptr};
    char *szOut = nullptr;
    size_t cbOut = 0;
    OLIBPROCIO io = OLIBPROCIO_INIT;
    io.ppszStdout = &szOut;
    io.pcbStdout = &cbOut;
    if (OLIBCProcExecIO(kNetNmbLookup, rgszArgv, &io) < 0 || szOut == nullptr) {
        // free accepts null, so this serves both a failed run and one without output.
        free(szOut);
        return false;
    }
    pOut->assign(szOut, cbOut);
    free(szOut);
    return true;
}

std::vector<std::string> NetNmbAnswers(std::string_view out, const char *szHost, size_t nMax)
{
    std::vector<std::string> answers;
    const std::string mark = std::string(szHost) + "<";
    while (!out.empty() && answers.size() < nMax) {
        const size_t cbLine = out.find('\n');
        std::string_view line = out.substr(0, cbLine);
        // The line is taken off before any test, so a skipped line still brings the loop nearer
        // its end.
        out.remove_prefix(cbLine == std::string_view::npos ? out.size() : cbLine + 1);
        if (line.find(mark) == std::string_view::npos) {
            continue;
        }
        const size_t iStart = line.find_first_not_of(" \t");
        if (iStart == std::string_view::npos) {
            continue;
        }
        const size_t iEnd = line.find_first_of(" \t", iStart);
        std::string_view word = line.substr(iStart, iEnd == std::string_view::npos ? iEnd : iEnd - iStart);
        answers.emplace_back(word.substr(0, 31));
    }
    return answers;
}

}  // namespace orva
