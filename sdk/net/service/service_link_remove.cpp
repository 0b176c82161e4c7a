#include <errno.h>
#include <syslog.h>
#include <unistd.h>

#include "orva/errcheck.h"
#include "orva/service.h"

extern "C" int ORVAServiceLinkRemove(int id)
{
    ORVASERVICEINFO info{};
    // Only the link path is needed: a link that cannot be read is still
    // replaced or removed.
    if (ORVAServiceSettingGet(id, &info) < 0 && (id <= 0 || id > ORVA_SERVICE_ID_MAX || info.szLinkPath[0] == '\0')) {
        syslog(LOG_ERR, "%s(%d)[%X] Failed to get service info : id = %d", ORVA_SRC, __LINE__, OLIBCErrGet(), id);
        return -1;
    }
    if (unlink(info.szLinkPath) == 0 || errno == ENOENT) {
        return 0;
    }
    syslog(LOG_ERR, "%s(%d)[%X] unlink : %s", ORVA_SRC, __LINE__, OLIBCErrGet(), info.szLinkPath);
    return -1;
}
