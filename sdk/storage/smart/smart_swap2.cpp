/*
 * Exchanges two bytes in place, working bytewise so alignment doesn't matter.
 */
#include "smart_internal.h"

extern "C" void SmartSwap2(void *p)
{
    auto *pb = static_cast<unsigned char *>(p);
    unsigned char b = pb[0];
    pb[0] = pb[1];
    pb[1] = b;
}
