/*
 * Resolves a host without a port: -1 makes NetResolveHostPort pass no service.
 */
#include "net_internal.h"

extern "C" int ORVANetResolveHost(const char *szHost, ORVANETRESOLVE *rgRes, int nRes, int fCountAll)
{
    return NetResolveHostPort(szHost, -1, rgRes, nRes, fCountAll);
}
