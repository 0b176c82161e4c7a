/*
 * Exposes the shared account update to C callers with the Skype variant fixed.
 */
#include "pushservice_internal.h"

extern "C" int ORVAPushserviceUpdateSkypeAccount(const char *szAccount, const char *szCategory, char *szResponse,
                                                 int cbResponse)
{
    return orva::push::UpdateImAccount(true, szAccount, szCategory, szResponse, cbResponse);
}
