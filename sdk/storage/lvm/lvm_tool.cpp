/*
 * Runs the command-line tools and walks their output. The variants differ in what counts as
 * success: LvmIToolOutput hands back the raw status, LvmIToolRun accepts only exit 0, and
 * LvmIListingOutput also accepts a failed exit that printed something.
 */
#include <stdlib.h>
#include <string.h>

#include "lvm_internal.h"
#include "orva/proc.h"

void LvmICommandText(const char *const rgszArgv[], char *szText, size_t cbText)
{
    if (cbText == 0) {
        return;
    }
    szText[0] = '\0';
    size_t cch = 0;
    // Going on needs room for one character and the NUL. With 8 bytes, "ab" and "cdefgh" give "ab
    // cdef".
    for (size_t i = 0; rgszArgv[i] != nullptr && cch + 1 < cbText; i++) {
        if (i > 0) {
            szText[cch++] = ' ';
        }
        size_t cchArg = strnlen(rgszArgv[i], cbText - cch - 1);
        memcpy(szText + cch, rgszArgv[i], cchArg);
        cch += cchArg;
        szText[cch] = '\0';
    }
}

int LvmIToolOutput(const char *const rgszArgv[], char **pszOut)
{
    OLIBPROCIO io = OLIBPROCIO_INIT;
    io.ppszStdout = pszOut;
    // The process functions take the vector as the exec family does.
    return OLIBCProcExecIO(rgszArgv[0], const_cast<char *const *>(rgszArgv), &io);
}

int LvmIListingOutput(const char *const rgszArgv[], char **pszOut)
{
    int ret = LvmIToolOutput(rgszArgv, pszOut);
    if (ret < 0) {
        return -1;
    }
    if (ret == 0) {
        return 0;
    }
    // A failed listing that printed nothing must not read as an empty one.
    const char *pch = *pszOut;
    const char *pchLine;
    size_t cchLine;
    // Only the presence of a line is tested; a local pointer moves, so *pszOut still points at the
    // start for the caller.
    if (LvmINextLine(&pch, &pchLine, &cchLine)) {
        return 0;
    }
    free(*pszOut);
    *pszOut = nullptr;
    return -1;
}

int LvmIToolRun(const char *const rgszArgv[])
{
    return OLIBCProcExecIO(rgszArgv[0], const_cast<char *const *>(rgszArgv), nullptr) == 0 ? 0 : -1;
}

// An empty line in the middle counts, but a final newline adds none: "a\n\nb\n" gives "a", "" and
// "b". A null text reads as ended, and the text itself is not changed.
int LvmINextLine(const char **ppch, const char **ppchLine, size_t *pcchLine)
{
    const char *pch = *ppch;
    if (pch == nullptr || *pch == '\0') {
        return 0;
    }
    const char *pchEnd = strchrnul(pch, '\n');
    *ppchLine = pch;
    *pcchLine = static_cast<size_t>(pchEnd - pch);
    *ppch = *pchEnd == '\n' ? pchEnd + 1 : pchEnd;
    return 1;
}
