#include <stdio.h>
#include <stdlib.h>
#include <syslog.h>

#include "network_internal.h"
#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/conf.h"
#include "orva/errcheck.h"
#include "orva/file.h"

namespace {

// A port key's decimal value; clamped far inside 64 bits, so that any text
// (however long) leaves the range arithmetic defined.
long long PortValue(const char *szValue)
{
    const long long kLimit = 1LL << 40;
    long long v = strtoll(szValue, nullptr, 10);
    return v > kLimit ? kLimit : (v < -kLimit ? -kLimit : v);
}

// Under the settings file's lock from the reads to the write, so that a
// range set meanwhile is not undone by one made from the old ports.
int Narrow(void *)
{
    char szLow[128] = {};
    char szHigh[128] = {};
    if (OLIBCFileGetKeyValue(ORVA_INFO_CONF, "ftplowport", szLow, sizeof(szLow), 0) < 0) {
        ORVA_LOG("OLIBCFileGetKeyValue(SZF_ORVA_INFO, SZK_FTP_LOW_PORT) fail");
        return -1;
    }
    if (OLIBCFileGetKeyValue(ORVA_INFO_CONF, "ftphighport", szHigh, sizeof(szHigh), 0) < 0) {
        ORVA_LOG("OLIBCFileGetKeyValue(SZF_ORVA_INFO, SZK_FTP_HIGH_PORT) fail");
        return -1;
    }
    const long long low = PortValue(szLow);
    const long long high = PortValue(szHigh);
    if (high - low + 1 >= 129) {
        char szBuf[32];
        snprintf(szBuf, sizeof(szBuf), "%lld", low + 127);
        if (OLIBCINFOSetKeyValue("ftphighport", szBuf) < 0) {
            ORVA_LOG("OLIBCINFOSetKeyValue(SZK_FTP_HIGH_PORT, szBuf=[%s]) fail", szBuf);
            return -1;
        }
    }
    return 0;
}

}  // namespace

// The FTP server now takes at most 128 passive ports: a wider range keeps
// its low end.
extern "C" int UpdateFTPPassivePortRange(void)
{
    const int ret = UPDTIInfoLocked(Narrow, nullptr);
    ORVA_LOG("%s, err=%d", "UpdateFTPPassivePortRange", ret);
    return ret;
}
