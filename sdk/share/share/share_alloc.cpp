#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include "orva/errcheck.h"
#include "share_internal.h"

namespace {

bool HasLineBreak(const char *sz)
{
    return sz != nullptr && strpbrk(sz, "\r\n") != nullptr;
}

/* The path is written bare at the end of its line: Samba, and the build,
 * drop blanks there, and a "\" there takes the next line of smb.conf in. */
bool EndsBadlyBare(const char *sz)
{
    const size_t cch = strlen(sz);
    return cch > 0 && (isspace(static_cast<unsigned char>(sz[cch - 1])) || sz[cch - 1] == '\\');
}

}  // namespace

extern "C" ORVASHARE *ORVAShareAlloc(const ORVASHARE *pSrc)
{
    ORVA_CHECK_ARG_QUIET(pSrc != nullptr && pSrc->szName != nullptr && pSrc->szPath != nullptr, nullptr);
    ORVA_CHECK_ARG_QUIET(pSrc->fType >= 0 && pSrc->browseable >= 0 && pSrc->ftpDisable >= 0, nullptr);
    // Every one of these becomes a line of smb.conf: a line break there
    // would add keys or whole sections.
    ORVA_CHECK_ARG_QUIET(!HasLineBreak(pSrc->szComment) && !HasLineBreak(pSrc->szPath) &&
                             !HasLineBreak(pSrc->szInvalidUsers) && !HasLineBreak(pSrc->szWriteList) &&
                             !HasLineBreak(pSrc->szReadList),
                         nullptr);
    ORVA_CHECK_ARG_QUIET(!EndsBadlyBare(pSrc->szPath), nullptr);
    if (!BlOLIBIsShareName(pSrc->szName)) {
        ORVA_ERR_SET(ORVA_ERR_SHARE_BAD_NAME);
        return nullptr;
    }
    if (pSrc->szPath[0] != '/') {
        ORVA_ERR_SET(ORVA_ERR_SHARE_BAD_PATH);
        return nullptr;
    }
    ShareIStrings strings;
    ShareIStringsGet(pSrc, &strings);
    const size_t cbBlock = sizeof(ORVASHARE) + strings.cbStrings;
    ORVASHARE *pNew = static_cast<ORVASHARE *>(calloc(1, cbBlock));
    if (pNew == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    // Strings packed downwards from the block's end in field order: the name
    // ends at the last byte, empty fields point at that last NUL.
    char *const pEnd = reinterpret_cast<char *>(pNew) + cbBlock;
    char *pTop = pEnd;
    char **const rgpField[6] = {&pNew->szName,         &pNew->szComment,   &pNew->szPath,
                                &pNew->szInvalidUsers, &pNew->szWriteList, &pNew->szReadList};
    for (int i = 0; i < 6; i++) {
        if (strings.rgcch[i] == 0) {
            *rgpField[i] = pEnd - 1;
            continue;
        }
        pTop -= strings.rgcch[i] + 1;
        memcpy(pTop, strings.rgsz[i], strings.rgcch[i] + 1);
        *rgpField[i] = pTop;
    }
    pNew->fType = pSrc->fType;
    pNew->browseable = pSrc->browseable;
    pNew->ftpDisable = pSrc->ftpDisable;
    pNew->status = pSrc->status;
    pNew->cbCapacity = static_cast<uint32_t>(cbBlock);
    pNew->cbLength = static_cast<uint32_t>(cbBlock);
    pNew->cbEncKey = pSrc->cbEncKey;
    return pNew;
}
