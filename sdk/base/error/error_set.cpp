/*
 * Records a code and clears any earlier file and line.
 */
#include "error_internal.h"

extern "C" void OLIBCErrSet(uint32_t code)
{
    OLIBCErrSetEx(code, nullptr, 0);
}
