#include <stdio.h>
#include <string.h>

#include "novator/updt.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/net.h"

namespace {

const char *ErrFile()
{
    const char *szFile = OLIBCErrGetFile();
    return szFile != nullptr ? szFile : "";
}

}  // namespace

// The flash stage runs with the standard MTU; a larger configured one is
// saved for UPDTRestoreMTU.
extern "C" int UPDTResetMTU(char *szSaved, int cbSaved)
{
    if (szSaved == nullptr || cbSaved <= 0) {
        return 0;
    }
    if (OLIBCFileCheckKeyValue("/etc.defaults/orvainfo.conf", "supportMTU", "yes", 1) != 1) {
        return 0;
    }
    char szMtu[16] = {0};
    if (OLIBCFileGetKeyValue("/etc/orvainfo.conf", "eth0_mtu", szMtu, sizeof(szMtu), 0) <= 0) {
        ORVA_LOG("Failed to get MTU Value (eth0_mtu in /etc/orvainfo.conf. ORVA_ERR=[0x%04X %s:%d]", OLIBCErrGet(),
                 ErrFile(), OLIBCErrGetLine());
        return 0;
    }
    if (strcmp(szMtu, "1500") == 0) {
        return 0;
    }
    if (ORVANetSetMTUValue("1500", "eth0") < 0) {
        ORVA_LOG("Failed to ifconfig MTU Value(1500) of eth0. ORVA_ERR=[0x%04X %s:%d]", OLIBCErrGet(), ErrFile(),
                 OLIBCErrGetLine());
        // The setter stores the value even when the interface kept its MTU;
        // nothing is restored after a failure, so the configured value is
        // put back here rather than lost.
        ORVANetConfSetMTUValue(szMtu, "eth0");
        return 0;
    }
    ORVA_LOG("Change MTU Value of eth0 to 1500.");
    snprintf(szSaved, static_cast<size_t>(cbSaved), "%s", szMtu);
    return 1;
}
