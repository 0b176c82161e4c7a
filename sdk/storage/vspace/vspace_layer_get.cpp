/*
 * Fetches the layer entries of one space from a status file and parses them into the caller's
 * hash, list or both. The line is found by its uuid key, or by a scan for the SPACE path when no
 * uuid is given. The shared layer lock is taken before the file is read and held until the call
 * returns, and both routes end in the same parse of the value text.
 */
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <string_view>
#include <utility>

#include "orva/errcheck.h"
#include "orva/file.h"
#include "vspace_internal.h"

namespace {

// Counts the closing NUL: the uuid lookup reads into a buffer of this size, and the scan keeps one
// character less.
constexpr int kValueSize = 1024;

// Whether the entries of a value give szPath as their SPACE. The parser
// keeps the last value of a repeated name: a damaged line naming SPACE again
// is another space's line to the caller, whatever its first SPACE says.
// 1, 0, or -1 with the code recorded.
int GivesSpace(const std::string &value, const char *szPath)
{
    OLIBSZHASH *pshHash = OLIBCSzHashAlloc(orva::vspace::kHashSize);
    if (pshHash == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    // Captured by reference, as the parser gets the address of pshHash: whatever the pointer holds
    // at the end is what gets freed.
    auto freeHash = orva::ScopeExit([&] { OLIBCSzHashFree(pshHash); });
    if (ORVAVirtualSpaceLayerEntryParse(value.c_str(), &pshHash, nullptr) != 0) {
        return -1;
    }
    const char *szSpace = OLIBCSzHashGetValue(pshHash, VSPACE_ENTRY_SPACE);
    return szSpace != nullptr && strcmp(szSpace, szPath) == 0 ? 1 : 0;
}

// The value of the first line whose SPACE entry is szPath (cut to 1023
// characters): 0; -1 with the code recorded.
int ScanBySpacePath(const char *szFile, const char *szPath, std::string *pValue)
{
    FILE *fp = orva::vspace::StatusOpen(szFile, "r");
    if (fp == nullptr) {
        ORVA_LOG("failed to fopen [%s], errno=%m", szFile);
        ORVA_ERR_SET(ORVA_ERR_NOT_FOUND);
        return -1;
    }
    auto closeFile = orva::ScopeExit([&] { fclose(fp); });
    char *pLine = nullptr;
    size_t cbLine = 0;
    auto freeLine = orva::ScopeExit([&] { free(pLine); });
    const std::string_view space = VSPACE_ENTRY_SPACE ":";
    ssize_t cch;
    // getline gives -1 at the end of the file and on a read error alike, so both end as not found.
    while ((cch = getline(&pLine, &cbLine, fp)) >= 0) {
        auto value = orva::vspace::LineValue(std::string_view(pLine, static_cast<size_t>(cch)));
        if (!value || !value->starts_with(space)) {
            continue;
        }
        // The path runs up to the next comma: "/dev/md2,X:y" has it at index 8 and gives
        // "/dev/md2", which does not match "/dev/md20". A value with no comma after the path is
        // passed over.
        std::string_view rest = value->substr(space.size());
        size_t comma = rest.find(',');
        if (comma == std::string_view::npos || rest.substr(0, comma) != szPath) {
            continue;
        }
        // Cut before the check, so that GivesSpace judges the same text the caller will parse. It
        // is a copy, as the next getline reuses the line buffer.
        std::string candidate(value->substr(0, kValueSize - 1));
        const int gives = GivesSpace(candidate, szPath);
        // A line that cannot be checked ends the scan with the code already recorded, while a mere
        // mismatch goes on to the next line.
        if (gives < 0) {
            return -1;
        }
        if (gives == 0) {
            continue;
        }
        *pValue = std::move(candidate);
        return 0;
    }
    ORVA_ERR_SET(ORVA_ERR_NOT_FOUND);
    return -1;
}

}  // namespace

extern "C" int ORVAVirtualSpaceLayerGet(const char *szFile, const VSPACE_LAYER_KEYSPEC *pKey, OLIBSZHASH **ppshHash,
                                        VSPACE_LAYER_ENTRY **ppList)
{
    // One selector is enough, and the uuid wins when both are given. A null ppshHash is accepted,
    // but a given one must already point to a hash.
    if (szFile == nullptr || pKey == nullptr || (pKey->szUuid == nullptr && pKey->pSpace == nullptr) ||
        (ppshHash != nullptr && *ppshHash == nullptr)) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    struct stat st;
    if (stat(szFile, &st) != 0) {
        ORVA_ERR_SET(ORVA_ERR_NOT_FOUND);
        return -1;
    }
    FILE *fpLock = nullptr;
    if (ORVAVirtualSpaceLayerLock(VSPACE_LAYER_LOCK_SHARED, &fpLock) != 0) {
        ORVA_ERR_SET(ORVA_ERR_LOCK);
        return -1;
    }
    auto unlock = orva::ScopeExit([&] { ORVAVirtualSpaceLayerUnlock(&fpLock); });

    std::string value;
    if (pKey->szUuid != nullptr) {
        char szValue[kValueSize];
        int ret = OLIBCFileGetKeyValue(szFile, pKey->szUuid, szValue, sizeof(szValue), OLIB_FILE_KEY_FIRST);
        if (ret < 0) {
            // A status file that cannot be opened is the same as no entry to the caller; other
            // failures keep the code the lookup left.
            if (OLIBCErrGet() == ORVA_ERR_OPEN) {
                ORVA_ERR_SET(ORVA_ERR_NOT_FOUND);
            } else {
                ORVA_LOG("failed to get key (%s) from %s. [0x%04X %s:%d]", pKey->szUuid, szFile, OLIBCErrGet(),
                         OLIBCErrGetFile(), OLIBCErrGetLine());
            }
            return -1;
        }
        if (ret == 0) {
            ORVA_ERR_SET(ORVA_ERR_NOT_FOUND);
            return -1;
        }
        value = szValue;
    } else if (ScanBySpacePath(szFile, pKey->pSpace->szPath, &value) != 0) {
        return -1;
    }
    return ORVAVirtualSpaceLayerEntryParse(value.c_str(), ppshHash, ppList) == 0 ? 0 : -1;
}
