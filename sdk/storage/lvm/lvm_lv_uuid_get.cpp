/*
 * Asks lvs for the UUID of one logical volume and copies the first line of the answer, trimmed,
 * into the caller's buffer. Only the bad argument case sets the library error code; the other
 * failures are just logged.
 */
#include <stdlib.h>
#include <string.h>

#include "lvm_internal.h"
#include "orva/errcheck.h"

extern "C" int ORVALvmLvUuidGet(const char *szLVPath, char *szUUID, int cbUUID)
{
    if (szLVPath == nullptr || szUUID == nullptr || cbUUID <= 0) {
        ORVA_LOG("Bad parameters");
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    const char *rgszArgv[] = {"lvs", "--noheading", "-o", "lv_uuid", szLVPath, nullptr};
    char *szOut = nullptr;
    if (LvmIToolOutput(rgszArgv, &szOut) < 0) {
        char szCmd[512];
        LvmICommandText(rgszArgv, szCmd, sizeof(szCmd));
        ORVA_LOG("Failed to do '%s', errno=%m", szCmd);
        return -1;
    }
    // Frees the tool's text on every return below; sv points into it until the copy is done.
    auto freeOut = orva::ScopeExit([&] { free(szOut); });
    const char *pch = szOut;
    const char *pchLine;
    size_t cchLine;
    if (!LvmINextLine(&pch, &pchLine, &cchLine)) {
        return 0;
    }
    std::string_view sv = LvmITrim(std::string_view(pchLine, cchLine));
    // One byte is kept for the NUL: a UUID of 38 characters needs a buffer of at least 39.
    if (sv.size() >= static_cast<size_t>(cbUUID)) {
        ORVA_LOG("uuid of %s does not fit %d bytes", szLVPath, cbUUID);
        return -1;
    }
    memcpy(szUUID, sv.data(), sv.size());
    szUUID[sv.size()] = '\0';
    return 0;
}
