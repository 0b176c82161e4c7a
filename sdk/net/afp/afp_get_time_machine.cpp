/*
 * Reads the share name into a local buffer and hands it over once it is known to fit. The result
 * is 1 with a name, 0 when the key is missing or empty, and -1 on failure; in the last two cases
 * szBuf is left untouched.
 */
#include <string.h>
#include <syslog.h>

#include "orva/afp.h"
#include "orva/conf.h"
#include "orva/errcheck.h"
#include "orva/file.h"

extern "C" int ORVAAFPGetTimeMachine(char *szBuf, int cbBuf)
{
    if (szBuf == nullptr || cbBuf <= 0) {
        ORVA_LOG("bad parameters");
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    char szShare[492] = "";
    const int ret = OLIBCFileGetKeyValue(ORVA_INFO_CONF, "time_machine_share", szShare, sizeof(szShare),
                                         OLIB_FILE_KEY_FIRST);
    if (ret < 0) {
        ORVA_LOG("Failed to OLIBCFileGetKeyValue 'time_machine_share', errno=0x%X", OLIBCErrGet());
        return -1;
    }
    if (ret == 0 || szShare[0] == '\0') {
        syslog(LOG_DEBUG, "%s:%d key time_machine_share is not found", ORVA_SRC, __LINE__);
        return 0;
    }
    // A cut name would name another share (or none): refused whole.
    const size_t cch = strlen(szShare);
    // The terminator needs a byte too: a 10-byte buffer takes a name of at most 9 bytes.
    if (cch >= static_cast<size_t>(cbBuf)) {
        ORVA_LOG("time_machine_share does not fit %d bytes", cbBuf);
        ORVA_ERR_SET(ORVA_ERR_BUFFER_SIZE);
        return -1;
    }
    memcpy(szBuf, szShare, cch + 1);
    return 1;
}
