// The version handshake of a plugin file.
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/proc.h"
#include "orva/string.h"
#include "plugin_internal.h"

namespace {

// "%d": blanks, a sign and decimal digits, within 32 bits.
bool ReadInt(const char *&pch, int *pValue)
{
    char *pchEnd = nullptr;
    errno = 0;
    long value = strtol(pch, &pchEnd, 10);
    if (pchEnd == pch || errno == ERANGE || value < INT_MIN || value > INT_MAX) {
        return false;
    }
    *pValue = static_cast<int>(value);
    pch = pchEnd;
    return true;
}

// Seconds a file is given to answer: one that hangs must not hold up every
// account and share change.
constexpr unsigned long kHandshakeSec = 5;
// Output kept of the answer, whose first line counts up to 1023 characters;
// the rest is read and dropped, so a chatty file neither blocks nor fills
// memory.
constexpr size_t kAnswerMax = 1024;

}  // namespace

namespace orva {

int PluginVersionParse(const char *szText, int *pMajor, int *pMinor)
{
    const char *pch = szText;
    if (!ReadInt(pch, pMajor)) {
        return 0;
    }
    if (*pch != '.') {
        return 1;
    }
    pch++;
    return ReadInt(pch, pMinor) ? 2 : 1;
}

int PluginVersionTest(const char *szPath, int major, int minor)
{
    if (OLIBCFileExist(szPath) != 1) {
        ORVA_ERR_SET(ORVA_ERR_DB_NOT_EXIST);
        return 0;
    }
    char szArg[] = "--sdk-mod-ver";
    char *rgszArgv[] = {const_cast<char *>(szPath), szArg, nullptr};
    char *szOut = nullptr;
    OLIBPROCIO io = OLIBPROCIO_INIT;
    io.ppszStdout = &szOut;
    io.cbStdoutMax = kAnswerMax;
    io.ulSecTimeout = kHandshakeSec;
    io.szEnvPath = ORVA_PLUGIN_PATH;
    // The exit status is not looked at: the answer decides.
    if (OLIBCProcExecIO(szPath, rgszArgv, &io) < 0) {
        if (OLIBCErrGet() == ORVA_ERR_PROC_TIMEOUT) {
            ORVA_LOG("Plugin %s gave no version in %lu seconds [0x%04X %s:%d]", szPath, kHandshakeSec,
                     OLIBCErrGet(), OLIBCErrGetFile(), OLIBCErrGetLine());
        }
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return 0;
    }
    if (szOut[0] == '\0') {
        free(szOut);
        ORVA_ERR_SET(ORVA_ERR_READ);
        return 0;
    }
    size_t cchLine = strcspn(szOut, "\n");
    szOut[cchLine < kAnswerMax - 1 ? cchLine : kAnswerMax - 1] = '\0';
    OLIBCStrTrimSpace(szOut, nullptr);
    int fileMajor = 0, fileMinor = 0;
    int cRead = PluginVersionParse(szOut, &fileMajor, &fileMinor);
    free(szOut);
    return cRead == 2 && fileMajor == major && fileMinor <= minor ? 1 : 0;
}

}  // namespace orva
