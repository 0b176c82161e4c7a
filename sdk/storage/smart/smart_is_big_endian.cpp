/*
 * Tells, from a compile-time constant, whether the target is big-endian.
 */
#include "smart_internal.h"

extern "C" int SmartIsBigEndian(void)
{
    return __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__ ? 1 : 0;
}
