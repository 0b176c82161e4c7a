/*
 * Reads the workgroup name from smb.conf into the caller's buffer, cleared beforehand.
 */
#include <limits.h>
#include <string.h>

#include "orva/domain.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/wins.h"

extern "C" int ORVAWinWorkgroupGet(char *szOut, size_t cbOut)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != szOut && 0 < cbOut, -1);
    memset(szOut, 0, cbOut);
    // The reader is given an int size, so a larger size_t is capped at INT_MAX instead of turning
    // negative.
    const int cb = cbOut > INT_MAX ? INT_MAX : static_cast<int>(cbOut);
    if (OLIBCFileGetKeyValue(ORVA_SMB_CONF, "workgroup", szOut, cb, OLIB_FILE_KEY_FIRST) <= 0) {
        ORVA_LOG("Failed to get workgroup information.");
        return -1;
    }
    return 0;
}
