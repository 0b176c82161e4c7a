#include <string.h>

#include "encoding_internal.h"
#include "orva/encoding.h"

/* Process-wide: each call overwrites the previous text (one thread). */
static char s_szShared[ORVA_BASE64_SHARED_SIZE];

char *ORVAEncodingIBase64OneLine(const void *pIn, size_t cbIn, int fStopAtNul)
{
    if (pIn == nullptr) {
        return nullptr;
    }
    memset(s_szShared, 0, sizeof(s_szShared));
    // One byte stays for the terminator.
    ORVAEncodingBase64Encode(pIn, cbIn, s_szShared, sizeof(s_szShared) - 1, fStopAtNul);
    return s_szShared;
}

extern "C" char *SzBase64EncodeOneLine(const void *pIn, size_t cbIn)
{
    return ORVAEncodingIBase64OneLine(pIn, cbIn, 0);
}
