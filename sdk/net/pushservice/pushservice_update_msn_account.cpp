/*
 * Exposes the shared account update to C callers with the MSN variant fixed.
 */
#include "pushservice_internal.h"

extern "C" int ORVAPushserviceUpdateMsnAccount(const char *szAccount, const char *szCategory, char *szResponse,
                                               int cbResponse)
{
    return orva::push::UpdateImAccount(false, szAccount, szCategory, szResponse, cbResponse);
}
