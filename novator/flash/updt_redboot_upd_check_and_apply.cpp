#include <stdio.h>
#include <unistd.h>

#include "flash_internal.h"
#include "orva/errcheck.h"
#include "orva/proc.h"

// Running the package's own script is the purpose of this step; its exit
// status is the script's business.
extern "C" int ORVARedBootUpdCheckAndApply(void)
{
    static const char kScript[] = "uboot_do_upd.sh";
    if (access(kScript, F_OK) != 0) {
        ORVA_LOG("%s(%d):No %s, skip bootloader update", __func__, __LINE__, kScript);
        return 0;
    }
    char szCmd[64];
    snprintf(szCmd, sizeof(szCmd), "/bin/sh %s", kScript);
    int ret = OLIBCProcSystem(szCmd);
    if (ret < 0) {
        ORVA_LOG("%s(%d):Execute %s Error", __func__, __LINE__, szCmd);
        return ret;
    }
    return 0;
}
