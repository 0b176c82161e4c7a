/*
 * Walks the text of a process listing line by line and stops at the first line containing the
 * name. The listing is a heap block owned here, and the scope guard releases it on each return
 * after that.
 */
#include <stdlib.h>

#include <string_view>

#include "orva/errcheck.h"
#include "proc_internal.h"

extern "C" int OLIBCProcIsRunning(const char *szName)
{
    ORVA_CHECK_ARG(((void *)0) != szName, 0);
    // An empty name would be found in any line.
    ORVA_CHECK_ARG(0 != *szName, 0);
    char *szList = OLIBCProcIPsList("-I");
    if (szList == nullptr) {
        return 0;
    }
    auto freeList = orva::ScopeExit([&] { free(szList); });
    const std::string_view svName(szName);
    std::string_view svList(szList);
    while (!svList.empty()) {
        size_t cchLine = svList.find('\n');
        std::string_view svLine = svList.substr(0, cchLine);
        // npos means the last line has no newline; consuming the rest then ends the loop.
        svList.remove_prefix(cchLine == std::string_view::npos ? svList.size() : cchLine + 1);
        // Lines of any grep are skipped, as the search itself would be.
        if (svLine.find(svName) != std::string_view::npos && svLine.find("grep") == std::string_view::npos) {
            return 1;
        }
    }
    return 0;
}
