#include "file_internal.h"
#include "orva/errcheck.h"

using orva::file::BreaksLine;
using orva::file::IsComment;
using orva::file::KeyReadsBack;

extern "C" int OLIBCFileSetSectionValue(const char *szFile, const char *szSection, const char *szKey,
                                        const char *szValue, const char *szFormat)
{
    ORVA_CHECK_ARG(((void *)0) != szFile, -1);
    ORVA_CHECK_ARG(((void *)0) != szSection, -1);
    ORVA_CHECK_ARG(((void *)0) != szKey, -1);
    ORVA_CHECK_ARG(((void *)0) != szValue, -1);
    ORVA_CHECK_ARG(NULL != szFormat, -1);
    // A line break in the value would write lines of its own, a key that
    // does not read back a line that is not its own; one shaped as a comment
    // is no setting (the section's own comments are left as they stand).
    ORVA_CHECK_ARG_QUIET(!IsComment(szKey) && KeyReadsBack(szKey, true) && !BreaksLine(szValue), -1);
    OLIBSZHASH *pshSection = OLIBCSzHashAlloc(1024);
    if (pshSection == nullptr) {
        return -1;
    }
    orva::ScopeExit freeSection([&] { OLIBCSzHashFree(pshSection); });
    int nKeys = OLIBCFileGetSection(szFile, szSection, &pshSection);
    if (nKeys <= 0) {
        if (nKeys == 0) {
            ORVA_ERR_SET(ORVA_ERR_NO_SECTION);
        }
        return -1;
    }
    // A commented pair read with the rest goes back with it: the rewrite
    // keeps its lines where they stand, each once.
    if (OLIBCSzHashSetValue(&pshSection, szKey, szValue) < 0) {
        return -1;
    }
    return OLIBCFileSetSection(szFile, szSection, nullptr, pshSection, szFormat) == 1 ? 0 : -1;
}
