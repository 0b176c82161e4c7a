/*
 * Resolves the log path of a class into the caller's buffer. A value configured under the class's
 * path key wins; the built-in path of its LogClass row is the fallback.
 */
#include <stdio.h>

#include "log_internal.h"
#include "orva/error.h"
#include "orva/file.h"

using namespace orva::log;

extern "C" int ORVALogFilePathGet(int logClass, char *szBuf, int cbBuf)
{
    const LogClass *pClass = LogClassGet(logClass);
    // pClass is dereferenced below, so a class without a row has to stop here.
    if (szBuf == nullptr || cbBuf <= 0 || pClass == nullptr) {
        OLIBCErrSetEx(ORVA_ERR_BAD_ARG, "log_get1", __LINE__);
        return -1;
    }
    // A configured path over 31 bytes does not fit its buffer: built-in.
    char szConf[kcbPathConf];
    if (OLIBCFileGetKeyValue(ORVA_LOG_CONF, pClass->szPathKey, szConf, sizeof(szConf), OLIB_FILE_KEY_FIRST) > 0) {
        snprintf(szBuf, static_cast<size_t>(cbBuf), "%s", szConf);
        return 0;
    }
    snprintf(szBuf, static_cast<size_t>(cbBuf), "%s", pClass->szPath);
    return 0;
}
