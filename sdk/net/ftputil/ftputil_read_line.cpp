/*
 * Reads through a buffer that getline allocates, freed on both ways out because it may exist even
 * after a failure.
 */
#include <stdlib.h>

#include "ftputil_internal.h"

namespace orva::ftputil {

bool ReadLine(FILE *fp, std::string *pLine)
{
    char *pBuf = nullptr;
    size_t cbBuf = 0;
    const ssize_t cch = getline(&pBuf, &cbBuf, fp);
    if (cch < 0) {
        free(pBuf);
        return false;
    }
    pLine->assign(pBuf, static_cast<size_t>(cch));
    free(pBuf);
    // The last line may have no line feed.
    if (!pLine->empty() && pLine->back() == '\n') {
        pLine->pop_back();
    }
    return true;
}

}  // namespace orva::ftputil
