#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include "index_internal.h"

namespace {

// The canonical path of a path through the homes service link, in szBuf:
// the indexer knows files by their volume path.
const char *CanonicalHomes(const char *szPath, char *szBuf, size_t cbBuf)
{
    if (strncmp(szPath, ORVA_INDEX_SERVICES_HOMES, sizeof(ORVA_INDEX_SERVICES_HOMES) - 1) != 0) {
        return szPath;
    }
    char *szReal = realpath(szPath, nullptr);
    if (szReal == nullptr) {
        return szPath;
    }
    const size_t cch = strlen(szReal);
    const char *szRet = nullptr;
    if (cch < cbBuf) {
        memcpy(szBuf, szReal, cch + 1);
        szRet = szBuf;
    }
    free(szReal);
    return szRet;
}

}  // namespace

extern "C" const char *ORVAIndexPathGet(const char *szPath, char *szBuf, int cbBuf)
{
    if (szPath == nullptr || szBuf == nullptr || cbBuf <= 0) {
        return nullptr;
    }
    if (szPath[0] == '/') {
        return CanonicalHomes(szPath, szBuf, static_cast<size_t>(cbBuf));
    }
    if (IndexIRelativeToAbs(szPath, szBuf, static_cast<size_t>(cbBuf)) != 0) {
        return nullptr;
    }
    // The buffer may be both source and result: realpath copies first.
    return CanonicalHomes(szBuf, szBuf, static_cast<size_t>(cbBuf));
}
