#include <ctype.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <string_view>

#include "orva/errcheck.h"
#include "proc_internal.h"

namespace {

// The first decimal number of a process line, leading blanks skipped; 0
// when there is none or it is no pid.
int32_t LinePid(std::string_view svLine)
{
    size_t i = 0;
    while (i < svLine.size() && isspace(static_cast<unsigned char>(svLine[i]))) {
        i++;
    }
    long long llPid = 0;
    for (; i < svLine.size() && isdigit(static_cast<unsigned char>(svLine[i])); i++) {
        llPid = llPid * 10 + (svLine[i] - '0');
        if (llPid > INT_MAX) {
            return 0;
        }
    }
    return static_cast<int32_t>(llPid);
}

}  // namespace

extern "C" int OLIBCProcPs(const char *szName, int32_t *rgPids, int cPids)
{
    ORVA_CHECK_ARG(((void *)0) != szName, -1);
    // An empty name is in every line: it would list (and so kill) everything.
    ORVA_CHECK_ARG(0 != *szName, -1);
    ORVA_CHECK_ARG(0 <= cPids, -1);
    ORVA_CHECK_ARG(((void *)0) != rgPids || 0 == cPids, -1);

    char *szList = OLIBCProcIPsList("-Iwww");
    if (szList == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_READ);
        return -1;
    }
    auto freeList = orva::ScopeExit([&] { free(szList); });
    // Lines of a search for the name are no match: "grep name", "grep 'name'".
    const std::string_view svName(szName);
    char *szGrep = nullptr;
    char *szGrepQuoted = nullptr;
    auto freeFilters = orva::ScopeExit([&] {
        free(szGrep);
        free(szGrepQuoted);
    });
    if (asprintf(&szGrep, "grep %s", szName) < 0 || asprintf(&szGrepQuoted, "grep '%s'", szName) < 0) {
        szGrep = szGrepQuoted = nullptr;
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }

    int nFound = 0;
    std::string_view svList(szList);
    while (!svList.empty()) {
        size_t cchLine = svList.find('\n');
        std::string_view svLine = svList.substr(0, cchLine);
        svList.remove_prefix(cchLine == std::string_view::npos ? svList.size() : cchLine + 1);
        if (svLine.find(svName) == std::string_view::npos || svLine.find(szGrep) != std::string_view::npos ||
            svLine.find(szGrepQuoted) != std::string_view::npos) {
            continue;
        }
        if (nFound < cPids) {
            rgPids[nFound] = LinePid(svLine);
        }
        nFound++;
    }
    return nFound;
}
