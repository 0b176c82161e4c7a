#include <sys/stat.h>
#include <syslog.h>

#include "log_internal.h"

using namespace orva::log;

extern "C" int ORVALogChangeSize(uint32_t cbLimit, int logClass)
{
    const LogClass *pClass = LogClassGet(logClass);
    if (pClass == nullptr) {
        return 0;
    }
    struct stat st;
    if (stat(pClass->szPath, &st) != 0) {
        syslog(LOG_ERR, "ORVALogChangeSize : logfile %s not existed", pClass->szPath);
        return 0;
    }
    if (static_cast<int64_t>(st.st_size) > static_cast<int64_t>(cbLimit)) {
        return ORVALogTrim(static_cast<int64_t>(st.st_size) - cbLimit, pClass->szPath);
    }
    return 0;
}
