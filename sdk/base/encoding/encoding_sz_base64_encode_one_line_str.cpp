/*
 * Encodes into the shared buffer, stopping at a group-leading NUL.
 */
#include "encoding_internal.h"
#include "orva/encoding.h"

extern "C" char *SzBase64EncodeOneLineStr(const void *pIn, size_t cbIn)
{
    return ORVAEncodingIBase64OneLine(pIn, cbIn, 1);
}
