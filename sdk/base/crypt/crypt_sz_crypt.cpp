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
}  // namespace

extern "C" char *OLIBCryptSzEncrypt(const char *szPlain, char *szEncrypted, size_t cbEncrypted)
{
    ORVA_CHECK_ARG(((void *)0) != szPlain, nullptr);
    ORVA_CHECK_ARG(NULL != szEncrypted, nullptr);
    const size_t n = strlen(szPlain);
    if (cbEncrypted < 4 * ((n + 2) / 3) + 1) {
        ORVA_ERR_SET(ORVA_ERR_BUFFER_SIZE);
        return nullptr;
    }
    WorkBuf pWork(static_cast<uint8_t *>(calloc(1, n + 1)), WorkFree{n + 1});
    if (!pWork) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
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
    ORVA_CHECK_ARG(((void *)0) != szPlain, nullptr);
    ORVA_CHECK_ARG(NULL != szEncrypted, nullptr);
    const size_t n = strlen(szEncrypted);
    if (cbPlain < 3 * ((n + 3) / 4) + 1) {
        ORVA_ERR_SET(ORVA_ERR_BUFFER_SIZE);
        return nullptr;
    }
    WorkBuf pWork(static_cast<uint8_t *>(calloc(1, n + 1)), WorkFree{n + 1});
    if (!pWork) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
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
