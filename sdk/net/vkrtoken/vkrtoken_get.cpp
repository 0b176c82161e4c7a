/*
 * Finds the device's serial number and returns it with the token ORVAVkrtokenGenerateToken makes
 * from it. The custom serial number is tried first, then the one from flash if that fails or is
 * empty.
 */
#include <stdio.h>
#include <string.h>

#include "orva/errcheck.h"
#include "orva/external.h"
#include "orva/notify.h"

extern "C" int ORVAVkrtokenGet(char *szSerial, int cbSerial, char *szToken, int cbToken)
{
    if (szSerial == nullptr || cbSerial < 1 || szToken == nullptr || cbToken < 1) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    // The readers keep one byte for the NUL: 31 and 10 characters at most.
    char szSn[32] = {};
    if (ORVACustomSerialNumberGet(szSn, 32) != 0 || szSn[0] == '\0') {
        // Clears what the first reader may have left before the second one fills the buffer.
        memset(szSn, 0, sizeof(szSn));
        if (ORVASerialNumberGet(szSn, 11) != 0) {
            ORVA_LOG("Failed to get serial number from flash. [0x%04X %s:%d]", OLIBCErrGet(), OLIBCErrGetFile(),
                     OLIBCErrGetLine());
            return -1;
        }
    }
    if (ORVAVkrtokenGenerateToken(szSn, szToken, cbToken) != 0) {
        syslog(LOG_ERR, "ORVAVkrtokenGenerateToken Failed");
        return -1;
    }
    // Written last, so a failure leaves szSerial untouched. A small cbSerial cuts this copy, not
    // the seed of the token.
    snprintf(szSerial, static_cast<size_t>(cbSerial), "%s", szSn);
    return 0;
}
