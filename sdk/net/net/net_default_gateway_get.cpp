/*
 * Opens the kernel's routing table and has NetDefaultGatewayRead pick out the default route's
 * gateway. Without such a route the result is still 0 and szGateway stays empty, so a caller has
 * to look at the text too.
 */
#include <errno.h>
#include <syslog.h>

#include "net_internal.h"
#include "orva/errcheck.h"

extern "C" int ORVANetDefaultGatewayGet(char *szGateway, int cbGateway)
{
    ORVA_CHECK_ARG_QUIET(szGateway != nullptr && cbGateway > 0, -1);
    memset(szGateway, 0, static_cast<size_t>(cbGateway));
    FILE *fp = fopen("/proc/net/route", "re");
    if (fp == nullptr) {
        const int err = errno;
        syslog(LOG_ERR, "%s (%d) Failed to open /proc/net/route, errno=[%s/%d]", ORVA_SRC, __LINE__, strerror(err),
               err);
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return -1;
    }
    const int ret = orva::NetDefaultGatewayRead(fp, szGateway, cbGateway);
    fclose(fp);
    return ret;
}
