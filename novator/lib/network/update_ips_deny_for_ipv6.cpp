#include <syslog.h>

#include "network_internal.h"
#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/autoblock.h"
#include "orva/errcheck.h"

// The deny lists of the auto-block service get records that can hold IPv6
// addresses. The auto-block list that could not be converted is a failure:
// the service would read its old records as garbage. The list of login
// failures lives in "/tmp", where anyone may have put something at its name
// first: what is refused there is logged and costs nothing.
extern "C" int UpdateIPsdenyforIPv6(void)
{
    const int ret = UPDTConvertDenyFile(ORVA_AUTOBLOCK_LIST) < 0 ? -1 : 0;
    UPDTConvertDenyFile(UPDT_LOGIN_FAIL_LIST);
    ORVA_LOG("%s, err = %d", "UpdateIPsdenyforIPv6", ret);
    return ret;
}
