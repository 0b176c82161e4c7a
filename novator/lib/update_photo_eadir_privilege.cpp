#include <stdlib.h>
#include <syslog.h>

#include "novator/updt.h"
#include "orva/errcheck.h"

// find does not follow links (its -P default) and chmod -R passes over the
// links it meets, so nothing outside the share changes.
extern "C" int UpdatePhotoEadirPrivilege(void)
{
    if (system("/usr/bin/find /var/services/photo/ -type d -name \"@eaDir\" -exec /bin/chmod -R 777 {} \\; "
               ">/dev/null 2>&1") != 0) {
        return -1;
    }
    ORVA_LOG("%s", "UpdatePhotoEadirPrivilege");
    return 0;
}
