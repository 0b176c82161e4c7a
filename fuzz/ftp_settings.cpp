// The FTP settings of "/etc/orvainfo.conf": the record, the idle time-out
// and the FIPS switch, read from any settings file.
// Input: the whole settings file.
#include <stdlib.h>
#include <string.h>

#include "fuzz_support.h"
#include "orva/ftputil.h"

namespace {

bool Flag(int32_t v)
{
    return v == 0 || v == 1;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    orvafuzz::RequireRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    orvafuzz::WriteWhole("/etc/orvainfo.conf", pData, cb);
    ORVAFTPCONF conf;
    if (ORVAFTPConfigGet(&conf) == 0) {
        if (memchr(conf.szPort, '\0', sizeof(conf.szPort)) == nullptr || conf.szPort[0] == '\0' ||
            memchr(conf.szAnonymousRoot, '\0', sizeof(conf.szAnonymousRoot)) == nullptr ||
            conf.secureMode < ORVA_FTP_SSL_NONE || conf.secureMode > ORVA_FTP_SSL_BOTH || !Flag(conf.fExtIP) ||
            !Flag(conf.fFlowControl) || !Flag(conf.fAnonymousLogin) || !Flag(conf.fAnonymousChroot) ||
            !Flag(conf.fUTF8) || !Flag(conf.fXferLog) || !Flag(conf.fFXP) || !Flag(conf.fUserChroot)) {
            abort();
        }
    }
    const int timeout = ORVAFTPTimeoutGet();
    if (timeout < 1 || timeout > 7200) {
        abort();
    }
    const int fips = ORVAFTPIsFIPSEnabled();
    if (fips < -1 || fips > 1) {
        abort();
    }
    return 0;
}
