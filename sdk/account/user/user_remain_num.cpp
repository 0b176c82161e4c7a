#include <stdlib.h>

#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/hash.h"
#include "user_lookup_internal.h"

namespace {

// The key reader answers a missing key and "maxaccounts=" alike; only an
// empty value means "no limit to report" (0), a missing key is a failure.
int KeyPresent(void)
{
    OLIBSZHASH *pHash = OLIBCSzHashAlloc(512);
    if (pHash == nullptr) {
        return -1;
    }
    int ret = -1;
    if (OLIBCFileGetPair(USER_GUEST_INFO_PATH, &pHash) >= 0) {
        ret = OLIBCSzHashGetValue(pHash, "maxaccounts") != nullptr ? 1 : 0;
    }
    OLIBCSzHashFree(pHash);
    return ret;
}

}  // namespace

extern "C" int ORVAUserRemainNum(void)
{
    const int total = ORVAUserTotalNum(ORVA_ACCOUNT_KIND_LOCAL);
    if (total < 0) {
        return -1;
    }
    char szValue[33] = {0};
    const int ret = OLIBCFileGetKeyValue(USER_GUEST_INFO_PATH, "maxaccounts", szValue, sizeof(szValue),
                                         OLIB_FILE_KEY_FIRST);
    if (ret < 0) {
        return -1;
    }
    if (ret == 0) {
        return KeyPresent() == 1 ? 0 : -1;
    }
    if (szValue[0] == '\0') {
        return 0;
    }
    return atoi(szValue) - total;
}
