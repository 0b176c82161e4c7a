#include <string.h>

#include "net_internal.h"

namespace orva {

bool NetDevNamesRead(FILE *fp, std::vector<std::string> *pNames)
{
    char szLine[512];
    int iLine = 0;
    bool fLineStart = true;
    while (fgets(szLine, sizeof(szLine), fp) != nullptr) {
        // The rest of an over-long line is not a line of its own.
        const bool fWhole = strchr(szLine, '\n') != nullptr;
        const bool fStart = fLineStart;
        fLineStart = fWhole;
        if (!fStart || iLine++ < 2) {
            continue;
        }
        const char *pName = szLine + strspn(szLine, " \t");
        const char *pColon = strchr(pName, ':');
        if (pColon == nullptr) {
            continue;
        }
        std::string_view name(pName, pColon - pName);
        // A cut name would stand for another interface.
        if (name.find("mon.") != std::string_view::npos || name.size() >= 16 ||
            pNames->size() >= static_cast<size_t>(kNetIfTableMax)) {
            continue;
        }
        pNames->emplace_back(name);
    }
    return ferror(fp) == 0;
}

}  // namespace orva
