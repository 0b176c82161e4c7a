/*
 * Builds an identifier from the host name and the hardware address of network card 0, as in
 * "nas_0A1B2C3D4E5F".
 */
#include <stdio.h>

#include "bkpconf_internal.h"
#include "orva/errcheck.h"
#include "orva/network.h"

extern "C" int ORVABkpCreateHostMac(char *szBuf, int cbBuf)
{
    ORVA_CHECK_ARG_QUIET(szBuf != nullptr && cbBuf > 0, -1);
    char szHost[256] = "";
    if (ORVALnxGetHostname(szHost) < 1) {
        BKP_LOG(BKP_LOG_GENERAL, "ORVALnxGetHostname() failed!! orvaerr=[0x%04X]", OLIBCErrGet());
        return -1;
    }
    ORVANETCARD card = {};
    if (ORVANetGetCard1(0, nullptr, &card) < 1) {
        BKP_LOG(BKP_LOG_GENERAL, "ORVANetGetCard1() failed!! orvaerr=[0x%04X]", OLIBCErrGet());
        return -1;
    }
    const uint8_t *pb = card.abHwAddr;
    // The whole text needs the host name's length plus 14 bytes: an underscore, 12 hex digits and
    // the terminator. A host "nas" thus takes 17.
    snprintf(szBuf, static_cast<size_t>(cbBuf), "%s_%02X%02X%02X%02X%02X%02X", szHost, pb[0], pb[1], pb[2], pb[3],
             pb[4], pb[5]);
    return 0;
}
