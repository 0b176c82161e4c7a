/*
 * Locked means the low four bits equal ORVA_SHARE_ENC_LOCKED exactly; higher bits are ignored.
 */
#include "orva/share.h"

extern "C" int ORVAShareStatusIsLocked(uint32_t status)
{
    return (status & 0xF) == ORVA_SHARE_ENC_LOCKED ? 1 : 0;
}
