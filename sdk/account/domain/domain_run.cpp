// Running the SMB client tools and reading server lists.
#include <string.h>
#include <unistd.h>

#include "domain_internal.h"
#include "orva/errcheck.h"

namespace orva::domain {

std::vector<std::string> ServerEntries(const char *szList, size_t cchMax)
{
    std::vector<std::string> entries;
    if (szList == nullptr) {
        return entries;
    }
    // At most cchMax bytes are looked at, so a fixed buffer needs no terminator; with SIZE_MAX the
    // terminator alone ends the list.
    const std::string list(szList, strnlen(szList, cchMax));
    size_t ib = 0;
    for (;;) {
        const size_t ibComma = list.find(',', ib);
        std::string entry = list.substr(ib, ibComma == std::string::npos ? std::string::npos : ibComma - ib);
        // "*" asks for discovery: never a host to try.
        if (entry.find('*') == std::string::npos) {
            const size_t ibColon = entry.find(':');
            if (ibColon != std::string::npos) {
                entry.resize(ibColon);
            }
            // Lists read from files keep their line ends.
            while (!entry.empty() && strchr(" \t\r\n", entry.back()) != nullptr) {
                entry.pop_back();
            }
            // Empty pieces, as from ",," or ":389", are dropped here, so callers can use each
            // entry as an argument.
            if (!entry.empty()) {
                entries.push_back(entry);
            }
        }
        if (ibComma == std::string::npos) {
            break;
        }
        ib = ibComma + 1;
    }
    return entries;
}

int Run(const std::vector<std::string> &argv, const OLIBPROCIO *pIO)
{
    // argv[0] is checked as a path, without a PATH search, so callers pass the tool's full path. A
    // failure here sets the error before anything is started.
    if (argv.empty() || access(argv[0].c_str(), X_OK) != 0) {
        ORVA_ERR_SET(ORVA_ERR_PROC_EXEC);
        return -1;
    }
    std::vector<char *> rgsz;
    for (const std::string &arg : argv) {
        rgsz.push_back(const_cast<char *>(arg.c_str()));
    }
    // The array ends in a null pointer, as exec-style calls expect. Its pointers borrow the
    // strings of argv, which must stay unchanged until the call returns.
    rgsz.push_back(nullptr);
    return OLIBCProcExecIO(rgsz[0], rgsz.data(), pIO);
}

int RunCapture(const std::vector<std::string> &argv, std::string *pOut)
{
    pOut->clear();
    char *szOut = nullptr;
    size_t cbOut = 0;
    OLIBPROCIO io = OLIBPROCIO_INIT;
    io.ppszStdout = &szOut;
    io.pcbStdout = &cbOut;
    io.cbStdoutMax = kToolOutputMax;
    const int ret = Run(argv, &io);
    // The buffer is copied and freed whatever ret says, so a failing tool's output still reaches
    // the caller; with no buffer, pOut stays empty.
    if (szOut != nullptr) {
        pOut->assign(szOut, cbOut);
        free(szOut);
    }
    return ret;
}

std::string FirstLine(const char *szText, size_t cchMax)
{
    const size_t cch = strcspn(szText, "\n");
    std::string line(szText, cch < cchMax ? cch : cchMax);
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

std::string FirstLine(const std::string &text, size_t cchMax)
{
    const size_t cch = text.find('\n');
    // Without a newline cch is npos, the largest size_t, so the limit cchMax applies.
    std::string line = text.substr(0, cch < cchMax ? cch : cchMax);
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

}  // namespace orva::domain
