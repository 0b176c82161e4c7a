#include <syslog.h>

#include "novator/updt.h"
#include "orva/autoblock.h"
#include "orva/errcheck.h"

// The deny lists of the auto-block service get records that can hold IPv6
// addresses. A list that could not be converted is a failure: the service
// would read its old records as garbage.
extern "C" int UpdateIPsdenyforIPv6(void)
{
    int ret = 0;
    for (const char *szPath : {ORVA_AUTOBLOCK_LIST, "/tmp/login_fail.list"}) {
        if (UPDTConvertDenyFile(szPath) < 0) {
            ret = -1;
        }
    }
    ORVA_LOG("%s, err = %d", "UpdateIPsdenyforIPv6", ret);
    return ret;
}
