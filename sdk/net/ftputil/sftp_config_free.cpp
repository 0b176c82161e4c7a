/*
 * Releases what the record owns and zeroes it, so a second call finds null pointers and frees
 * nothing.
 */
#include <stdlib.h>
#include <string.h>

#include "ftputil_internal.h"

extern "C" void ORVASFTPConfigFree(ORVASFTPCONF *pConf)
{
    if (pConf == nullptr) {
        return;
    }
    free(pConf->szAnonymousRoot);
    if (pConf->pslChrootUsers != nullptr) {
        OLIBCSzListFree(pConf->pslChrootUsers);
    }
    memset(pConf, 0, sizeof(*pConf));
}
