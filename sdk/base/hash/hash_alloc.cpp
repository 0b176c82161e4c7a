/*
 * Allocates a table with the default bucket count, raising small data sizes to the minimum.
 */
#include "hash_internal.h"

extern "C" OLIBSZHASH *OLIBCSzHashAlloc(int cbData)
{
    return OLIBCSzHashAllocator(OLIB_HASH_BUCKETS, cbData < OLIB_HASH_MIN_DATA ? OLIB_HASH_MIN_DATA : cbData);
}
