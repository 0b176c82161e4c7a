#include "file_internal.h"
#include "orva/errcheck.h"

using orva::file::BreaksLine;

extern "C" int OLIBCFileSetSectionValue(const char *szFile, const char *szSection, const char *szKey,
                                        const char *szValue, const char *szFormat)
{
    ORVA_CHECK_ARG(((void *)0) != szFile, -1);
    ORVA_CHECK_ARG(((void *)0) != szSection, -1);
    ORVA_CHECK_ARG(((void *)0) != szKey, -1);
    ORVA_CHECK_ARG(((void *)0) != szValue, -1);
    ORVA_CHECK_ARG(NULL != szFormat, -1);
    // A line break in either would write lines of its own.
    ORVA_CHECK_ARG_QUIET(!BreaksLine(szKey) && !BreaksLine(szValue), -1);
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
    if (OLIBCSzHashSetValue(&pshSection, szKey, szValue) < 0) {
        return -1;
    }
    return OLIBCFileSetSection(szFile, szSection, nullptr, pshSection, szFormat) == 1 ? 0 : -1;
}
