/*
 * Converts three backup settings files from shares to folders, one after another. The first
 * failure returns -1 and leaves the later files untouched; a file that is missing counts as done.
 */
#include <syslog.h>

#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/errcheck.h"
#include "secrets_internal.h"

extern "C" int UpdateBkpSharesToFolders(void)
{
    if (UpdateBkpConfShareToFolder("/etc/orvalocalbkp.conf") < 0) {
        ORVA_LOG("Failed to UpdateLocalBkpConf");
        return -1;
    }
    if (UpdateBkpConfShareToFolder("/etc/orvanetbkp.conf") < 0) {
        ORVA_LOG("Failed to UpdateNetBkpConf");
        return -1;
    }
    if (UpdateBkpConfShareToFolder("/etc/orvanetbkps3.conf") < 0) {
        ORVA_LOG("Failed to UpdateS3BkpConf");
        return -1;
    }
    return 0;
}
