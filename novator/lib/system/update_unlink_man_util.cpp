/*
 * Deletes manutil.conf; a file that is already gone counts as success, so a repeated run still
 * returns 0.
 */
#include <errno.h>
#include <syslog.h>
#include <unistd.h>

#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/errcheck.h"

extern "C" int UpdateUnlinkManUtil(void)
{
    static const char kManUtil[] = "/usr/orva/etc/manutil.conf";
    int ret = 0;
    if (unlink(kManUtil) != 0 && errno != ENOENT) {
        ORVA_LOG("Failed to update [%s], errno=%m", kManUtil);
        ret = -1;
    }
    ORVA_LOG("%s, err: %d", "UpdateUnlinkManUtil", ret);
    return ret;
}
