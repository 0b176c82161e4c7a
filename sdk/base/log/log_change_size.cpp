#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>

#include "log_internal.h"
#include "orva/errcheck.h"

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
    // Measured on the file held: one that another writer trimmed while this
    // one waited is within the limit, and loses nothing more.
    int fd = OpenLocked(pClass->szPath, O_RDONLY, false);
    if (fd < 0) {
        return -1;
    }
    orva::ScopeExit unlock([&] { UnlockClose(fd); });
    if (fstat(fd, &st) != 0) {
        return -1;
    }
    if (static_cast<int64_t>(st.st_size) > static_cast<int64_t>(cbLimit)) {
        return TrimLocked(fd, pClass->szPath, static_cast<int64_t>(st.st_size) - cbLimit);
    }
    return 0;
}
