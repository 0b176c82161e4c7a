/*
 * Removes the given names from the chroot list by handing the open file to ChrootRewrite. A
 * missing file is success, since it names nobody; a null list fails without recording a code.
 */
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <syslog.h>

#include "ftputil_internal.h"
#include "orva/errcheck.h"

using namespace orva::ftputil;

extern "C" int ORVAFTPDeleteChrootUser(const OLIBSZLIST *pslNames)
{
    if (pslNames == nullptr) {
        return -1;
    }
    FILE *fpIn = fopen(ORVA_FTP_CHROOT_CONF, "re");
    if (fpIn == nullptr) {
        if (errno == ENOENT) {
            return 0;
        }
        syslog(LOG_ERR, "%s(%d) fopen failed!! err=[%s]\n", __func__, __LINE__, strerror(errno));
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return -1;
    }
    return ChrootRewrite(fpIn, nullptr, pslNames);
}
