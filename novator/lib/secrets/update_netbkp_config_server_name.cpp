#include <stdlib.h>
#include <string.h>

#include "novator/steps.h"
#include "orva/bkpconf.h"
#include "secrets_internal.h"

namespace {

// A server name that only repeats the address (with or without the old
// leading "*") is no name: the job then shows its address alone.
int DropNameLikeAddress(void *pJob)
{
    ORVANETBKPCONF *pConf = static_cast<ORVANETBKPCONF *>(pJob);
    const char *szServer = pConf->szServer != nullptr ? pConf->szServer : "";
    const char *szIP = pConf->szServerIP != nullptr ? pConf->szServerIP : "";
    if (*szServer == '*') {
        ++szServer;
    }
    char *szName = strdup(strcmp(szServer, szIP) == 0 ? "" : szServer);
    char *szAddr = strdup(szIP);
    if (szName == nullptr || szAddr == nullptr) {
        free(szName);
        free(szAddr);
        return -1;
    }
    free(pConf->szServer);
    free(pConf->szServerIP);
    pConf->szServer = szName;
    pConf->szServerIP = szAddr;
    return 0;
}

}  // namespace

extern "C" int UpdateNetbkpConfigServerName(void)
{
    return UPDTIBkpJobsEdit({ORVA_BKP_TYPE_NET, DropNameLikeAddress,
                             UPDTIBkpJobSave<ORVANETBKPCONF, ORVANetBkpConfSetOne>, "ORVANetBkpConfSetOne",
                             "UpdateNetbkpConfigServerName", "retVal"});
}
