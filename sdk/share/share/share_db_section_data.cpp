/*
 * Collects the lines of one section: a reserved section keeps them as a list, a general one as key
 * and value pairs in a hash. Setting gives 0, 1 for a line that is no pair, or -1 for a failure.
 */
#include "orva/errcheck.h"
#include "orva/string.h"
#include "share_internal.h"

int ShareDBSectionDataSet(OLIBSZLIST **ppslLines, OLIBSZHASH **ppshKeys, char *szLine, int type)
{
    if (OLIBCStrTrimSpace(szLine, nullptr) < 0) {
        return -1;
    }
    // Comes before the blank line test, so a reserved section keeps its blank lines as empty
    // items.
    if (type == SHARE_SECTION_RESERVED) {
        return OLIBCSzListPush(ppslLines, szLine) < 0 ? -1 : 0;
    }
    if (type != SHARE_SECTION_GENERAL) {
        ORVA_LOG("section type is unexpected! iSecType=%d", type);
        ORVA_ERR_SET(ORVA_ERR_NO_SECTION);
        return -1;
    }
    if (szLine[0] == '\0') {
        return 0;
    }
    OLIBSZLIST *pslPair = OLIBCSzListAlloc(0);
    if (pslPair == nullptr) {
        return -1;
    }
    orva::ScopeExit freePair([&] { OLIBCSzListFree(pslPair); });
    if (OLIBCStrSepPair(szLine, &pslPair) != 0) {
        // No "=" or an empty key: the section's own text.
        return OLIBCErrGet() == ORVA_ERR_BAD_ARG ? 1 : -1;
    }
    return OLIBCSzHashSetValue(ppshKeys, pslPair->item[0], pslPair->item[1]) < 0 ? -1 : 0;
}

// Empties only the container that belongs to the section type, leaving it allocated for further
// lines.
void ShareDBSectionDataReset(OLIBSZLIST *pslLines, OLIBSZHASH *pshKeys, int type)
{
    if (type == SHARE_SECTION_RESERVED && pslLines != nullptr && pslLines->nItem > 0) {
        OLIBCSzListReset(pslLines);
    } else if (type == SHARE_SECTION_GENERAL && pshKeys != nullptr && pshKeys->nUsed > 0) {
        OLIBCSzHashReset(pshKeys);
    }
}
