/*
 * Normal means the low four bits are all clear; higher bits are ignored.
 */
#include "orva/share.h"

extern "C" int ORVAShareStatusIsNormal(uint32_t status)
{
    return (status & 0xF) == 0 ? 1 : 0;
}
