#include "log_internal.h"

using namespace orva::log;

extern "C" int ORVALogGet1(int logClass, const char *szOutput, const char *szLang)
{
    char szPath[kcbPathConf] = "";
    if (ORVALogFilePathGet(logClass, szPath, sizeof(szPath)) != 0) {
        szPath[0] = '\0';
    }
    // The cache is not keyed by language: start from none, so that no
    // sentence of another language is exported.
    TextCacheFree();
    int ret = ORVALogFileExport(szPath, szOutput != nullptr ? szOutput : "./output",
                                szLang != nullptr ? szLang : ORVA_LOG_DEFAULT_LANG);
    TextCacheFree();
    return ret == 0 ? 0 : -1;
}
