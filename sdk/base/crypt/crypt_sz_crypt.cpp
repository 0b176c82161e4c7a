#include <stdlib.h>
#include <string.h>

#include <memory>

#include "orva/crypt.h"
#include "orva/encoding.h"
#include "orva/errcheck.h"

namespace {
/* The work buffer holds scrambled secret bytes: wiped before it is freed. */
struct WorkFree {
    size_t cb;
    void operator()(uint8_t *p) const
    {
        explicit_bzero(p, cb);
        free(p);
    }
};
using WorkBuf = std::unique_ptr<uint8_t, WorkFree>;

// The checks and the work buffer of both directions. szIn is the text to
// convert (its length in *pcbIn), cbOut the room for the result and
// cbNeed(n) the room a text of n bytes needs: the zeroed n + 1 byte work
// buffer, or null with the failure recorded.
WorkBuf Begin(const char *szPlain, const char *szEncrypted, const char *szIn, size_t cbOut,
              size_t (*cbNeed)(size_t), size_t *pcbIn)
{
    ORVA_CHECK_ARG(((void *)0) != szPlain, WorkBuf(nullptr, WorkFree{0}));
    ORVA_CHECK_ARG(NULL != szEncrypted, WorkBuf(nullptr, WorkFree{0}));
    const size_t n = strlen(szIn);
    if (cbOut < cbNeed(n)) {
        ORVA_ERR_SET(ORVA_ERR_BUFFER_SIZE);
        return WorkBuf(nullptr, WorkFree{0});
    }
    WorkBuf pWork(static_cast<uint8_t *>(calloc(1, n + 1)), WorkFree{n + 1});
    if (!pWork) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
    }
    *pcbIn = n;
    return pWork;
}

size_t Base64Size(size_t n)
{
    return 4 * ((n + 2) / 3) + 1;
}

size_t PlainSize(size_t n)
{
    return 3 * ((n + 3) / 4) + 1;
}

}  // namespace

extern "C" char *OLIBCryptSzEncrypt(const char *szPlain, char *szEncrypted, size_t cbEncrypted)
{
    size_t n = 0;
    WorkBuf pWork = Begin(szPlain, szEncrypted, szPlain, cbEncrypted, Base64Size, &n);
    if (!pWork) {
        return nullptr;
    }
    size_t cbWork = n + 1;
    if (ORVABufEncrypt(szPlain, n, pWork.get(), &cbWork) != 0) {
        return nullptr;
    }
    // Scrambled bytes may be 0: their count, not a string length, goes on.
    ORVAEncodingBase64Encode(pWork.get(), cbWork, szEncrypted, cbEncrypted, 0);
    return szEncrypted;
}

extern "C" char *OLIBCryptSzDecrypt(const char *szEncrypted, char *szPlain, size_t cbPlain)
{
    size_t n = 0;
    WorkBuf pWork = Begin(szPlain, szEncrypted, szEncrypted, cbPlain, PlainSize, &n);
    if (!pWork) {
        return nullptr;
    }
    size_t cbWork = n + 1;
    if (ORVAEncodingBase64Decode(szEncrypted, n, pWork.get(), &cbWork) == 0) {
        ORVA_ERR_SET(ORVA_ERR_LINE_FORMAT);
        return nullptr;
    }
    size_t cbOut = cbPlain;
    if (ORVABufDecrypt(pWork.get(), cbWork, szPlain, &cbOut) != 0) {
        return nullptr;
    }
    return szPlain;
}
