#include <errno.h>
#include <stdio.h>

#include "ftputil_internal.h"
#include "orva/errcheck.h"

using namespace orva::ftputil;

extern "C" int ORVAFTPAddChrootUser(OLIBSZLIST *pslNames)
{
    if (pslNames == nullptr) {
        return -1;
    }
    ORVA_CHECK_ARG(!ListHasLineBreak(pslNames), -1);
    // A missing list is made by the same rewrite, so that a failure never
    // leaves a partial one.
    FILE *fpIn = fopen(ORVA_FTP_CHROOT_CONF, "re");
    if (fpIn == nullptr && errno != ENOENT) {
        ORVA_LOG("failed to open %s (%m)", ORVA_FTP_CHROOT_CONF);
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return -1;
    }
    return ChrootRewrite(fpIn, pslNames, nullptr);
}
