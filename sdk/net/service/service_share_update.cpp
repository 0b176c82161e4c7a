/*
 * Moves the service links along when a share is renamed or relocated. The link of the old name's
 * service is removed first and the new one set afterwards, so a share that keeps its name but
 * changes its path gets its link remade. Only a null argument gives -1.
 */
#include <string.h>
#include <syslog.h>

#include <string>

#include "orva/errcheck.h"
#include "orva/service.h"

extern "C" int ORVAServiceShareUpdate(const char *szOldName, const char *szNewName, const char *szNewPath)
{
    if (szOldName == nullptr || szNewName == nullptr || szNewPath == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    // A failed link is only logged: the share change it follows stands.
    const int idOld = ORVAServiceIdGet(szOldName);
    // A name that belongs to no service has no positive id and is skipped.
    if (idOld > 0 && ORVAServiceLinkRemove(idOld) != 0) {
        syslog(LOG_ERR, "%s:%d(%s) Failed to execute ORVAServiceLinkRemove , SERV_SHARE_ID : %d.\n", ORVA_SRC,
               __LINE__, "ORVAServiceShareUpdate", idOld);
    }
    const int idNew = ORVAServiceIdGet(szNewName);
    if (idNew > 0 && ORVAServiceLinkSet(idNew, szNewPath) != 0) {
        const std::string strPath(szNewPath);
        // The search starts at 1 to pass the leading slash: "/volume1/web" gives "/volume1", and a
        // path without a second slash is kept whole.
        const std::string strVol = strPath.substr(0, strPath.find('/', 1));
        syslog(LOG_ERR,
               "%s:%d(%s) Failed to execute ORVAServiceLinkSet , SERV_SHARE_ID : %d, share name : %s, volume : %s.\n",
               ORVA_SRC, __LINE__, "ORVAServiceShareUpdate", idNew, szNewName, strVol.c_str());
    }
    return 0;
}
