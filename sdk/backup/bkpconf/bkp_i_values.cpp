/*
 * Helpers that read job settings from a hash as text or number, format numbers, and wipe memory
 * before freeing it.
 */
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "bkpconf_internal.h"

char *BkpIDupValue(const OLIBSZHASH *pshHash, const char *szKey, const char *szDefault)
{
    const char *szValue = OLIBCSzHashGetValue(pshHash, szKey);
    // The caller owns the copy, even of the default; it is null when memory runs out.
    return strdup(szValue != nullptr ? szValue : szDefault);
}

int32_t BkpIIntValue(const OLIBSZHASH *pshHash, const char *szKey, int32_t iDefault)
{
    const char *szValue = OLIBCSzHashGetValue(pshHash, szKey);
    // Only a missing key gives the default; a value without leading digits reads as 0.
    if (szValue == nullptr) {
        return iDefault;
    }
    // The appliance's long is 32 bits: strtol saturates there.
    long long value = strtoll(szValue, nullptr, 10);
    // "3000000000" becomes 2147483647 instead of wrapping to a negative number.
    if (value > INT32_MAX) {
        return INT32_MAX;
    }
    if (value < INT32_MIN) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(value);
}

void BkpIWipeFree(char *sz)
{
    if (sz != nullptr) {
        explicit_bzero(sz, strlen(sz));
        free(sz);
    }
}

void BkpIHashWipeFree(OLIBSZHASH *pshHash)
{
    if (pshHash != nullptr) {
        // The size comes from the hash's own fields, so it is computed before the wipe clears
        // them.
        explicit_bzero(pshHash, OLIB_HASH_SIZE(pshHash->nBuckets, pshHash->cbData));
        OLIBCSzHashFree(pshHash);
    }
}

char *BkpIFormatInt(int32_t value)
{
    char *sz = nullptr;
    // asprintf leaves sz undefined on failure, hence the explicit null.
    return asprintf(&sz, "%d", value) < 0 ? nullptr : sz;
}
