#include <crypt.h>
#include <stdio.h>
#include <syslog.h>

#include "netbkp_internal.h"
#include "orva/errcheck.h"

extern "C" int ORVANetBkpCryptPass(const char *szPassword, char *szOut, int cbOut)
{
    if (szPassword == nullptr || szOut == nullptr || cbOut < 0) {
        return -1;
    }
    memset(szOut, 0, static_cast<size_t>(cbOut));
    // crypt_r keeps the hash out of a process-wide buffer; the data block is
    // wiped after use as it holds the password's key schedule.
    struct crypt_data data;
    memset(&data, 0, sizeof(data));
    const char *szHash = crypt_r(szPassword, "tkwe", &data);
    // libxcrypt fails with NULL or with a text beginning with '*'.
    if (szHash == nullptr || szHash[0] == '*') {
        syslog(LOG_ERR, "%s(%d): crypt() failed!!", "ORVANetBkpCryptPass", __LINE__);
        explicit_bzero(&data, sizeof(data));
        return -1;
    }
    if (cbOut > 0) {
        snprintf(szOut, static_cast<size_t>(cbOut), "%s", szHash);
    }
    explicit_bzero(&data, sizeof(data));
    return 0;
}
