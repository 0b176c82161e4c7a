/*
 * Rebuilds a share record from its section in ORVA_SHARE_MAP. A section with a guid is a link,
 * followed to the section the guid names; otherwise its display name and keys go to
 * ShareAllocFromConf. The result is 0 when there is no usable entry, 1 for a record, 2 for a
 * record whose name a live share already has, and -1 on failure. Only 1 and 2 set *ppShare, and
 * the caller then frees the record.
 */
#include <string.h>
#include <unistd.h>

#include "orva/errcheck.h"
#include "orva/file.h"
#include "share_internal.h"

namespace {

// Links beyond this depth (a loop, or a link naming itself) lead nowhere.
constexpr int kMaxLinkDepth = 8;

// The result for the section szName, following guid links.
int MapGet(const char *szName, ORVASHARE **ppShare, int depth)
{
    OLIBSZHASH *pshSection = OLIBCSzHashAlloc(1024);
    if (pshSection == nullptr) {
        ORVA_LOG("Failed to allocate hash, errno=0x%04X", OLIBCErrGet());
        return -1;
    }
    orva::ScopeExit freeSection([&] { OLIBCSzHashFree(pshSection); });
    if (access(ORVA_SHARE_MAP, F_OK) != 0) {
        return 0;
    }
    const int nKeys = OLIBCFileGetSection(ORVA_SHARE_MAP, szName, &pshSection);
    if (nKeys < 0) {
        ORVA_LOG("Failed to get %s from " ORVA_SHARE_MAP ", errno=0x%04X", szName, OLIBCErrGet());
        return -1;
    }
    if (nKeys == 0) {
        return 0;
    }
    const char *szGuid = OLIBCSzHashGetValue(pshSection, "guid");
    if (szGuid != nullptr) {
        // depth starts at 0, so eight links are followed and a ninth gives 0, as if there were no
        // entry.
        if (depth >= kMaxLinkDepth) {
            ORVA_LOG("guid links from [%s] in " ORVA_SHARE_MAP " go deeper than %d", szName, kMaxLinkDepth);
            return 0;
        }
        return MapGet(szGuid, ppShare, depth + 1);
    }
    const char *szDisplay = OLIBCSzHashGetValue(pshSection, "display name");
    if (szDisplay == nullptr || szDisplay[0] == '\0') {
        return 0;
    }
    char szShareName[OLIB_BDB_KEY_NAME_SIZE];
    strncpy(szShareName, szDisplay, sizeof(szShareName) - 1);
    szShareName[sizeof(szShareName) - 1] = '\0';
    ORVASHARE *pExisting = nullptr;
    const int result = ORVAShareGet(szShareName, &pExisting) == 0 ? 2 : 1;
    ORVAShareFree(pExisting);
    ORVAGROUPDB *pGroupDb = ORVAGroupDBOpen();
    ORVAUSERDB *pUserDb = ORVAUserDBOpen();
    ORVASHARE *pShare = ShareAllocFromConf(szShareName, pshSection, pGroupDb, pUserDb);
    // Read before the closes below, which could record an error of their own.
    const uint32_t errAlloc = OLIBCErrGet();
    if (pUserDb != nullptr) {
        ORVAUserDBClose(pUserDb);
    }
    if (pGroupDb != nullptr) {
        ORVAGroupDBClose(pGroupDb);
    }
    if (pShare == nullptr) {
        ORVA_LOG("Failed to ShareAllocFromConf(%s), orvaerr=0x%04X", szShareName, errAlloc);
        return -1;
    }
    if (result == 2) {
        // The record is still delivered; the error only tells of the name clash.
        ORVA_ERR_SET(ORVA_ERR_SHARE_EXISTS);
    }
    *ppShare = pShare;
    return result;
}

}  // namespace

extern "C" int ORVAShareMapGet(const char *szKey, ORVASHARE **ppShare)
{
    ORVA_CHECK_ARG_QUIET(szKey != nullptr && szKey[0] != '\0' && ppShare != nullptr, -1);
    return MapGet(szKey, ppShare, 0);
}
