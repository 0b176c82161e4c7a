#include <errno.h>
#include <syslog.h>
#include <unistd.h>

#include "web_internal.h"
#include "novator/updt.h"
#include "orva/errcheck.h"

extern "C" int UpdateUnlinkOldPHPConf(void)
{
    int ret = 0;
    if (unlink(UPDT_PHP_INI) != 0 && errno != ENOENT) {
        ORVA_LOG("Failed to remove /usr/orva/etc/php.ini, errno=(%m)");
        ret = -1;
    }
    ORVA_LOG("%s, err: %d", "UpdateUnlinkOldPHPConf", ret);
    return ret;
}
