/*
 * Frees a provider with its texts; one left half-filled by ORVASmsProviderGet works too, its unset
 * fields being null.
 */
#include <stdlib.h>

#include "sms_internal.h"

extern "C" void ORVASmsProviderFree(ORVASMSPROVIDER *pProvider)
{
    if (pProvider == nullptr) {
        return;
    }
    free(pProvider->szName);
    free(pProvider->szSepChar);
    free(pProvider->szUrl);
    free(pProvider->szTemplate);
    free(pProvider);
}
