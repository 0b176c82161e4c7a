/*
 * Looks up one key of one section by reading that section into a temporary hash and copying the
 * value out. Returns 0 on success, not a length.
 */
#include <string.h>

#include "orva/errcheck.h"
#include "orva/file.h"

extern "C" int OLIBCFileGetSectionValue(const char *szFile, const char *szSection, const char *szKey, char *szValue,
                                        int cbValue)
{
    ORVA_CHECK_ARG(((void *)0) != szFile, -1);
    ORVA_CHECK_ARG(((void *)0) != szSection, -1);
    ORVA_CHECK_ARG(((void *)0) != szKey, -1);
    ORVA_CHECK_ARG(((void *)0) != szValue, -1);
    ORVA_CHECK_ARG(0 < cbValue, -1);
    OLIBSZHASH *pshSection = OLIBCSzHashAlloc(1024);
    if (pshSection == nullptr) {
        return -1;
    }
    orva::ScopeExit freeSection([&] { OLIBCSzHashFree(pshSection); });
    // A file that cannot be read, a missing section and one without pairs all end with this one
    // code, set over whatever the reader recorded.
    if (OLIBCFileGetSection(szFile, szSection, &pshSection) <= 0) {
        ORVA_ERR_SET(ORVA_ERR_NO_SECTION);
        return -1;
    }
    const char *szFound = OLIBCSzHashGetValue(pshSection, szKey);
    if (szFound == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_NOT_FOUND);
        return -1;
    }
    // Cut to the buffer: never an error for length.
    size_t cb = strnlen(szFound, static_cast<size_t>(cbValue) - 1);
    // With cbValue 4, the value "abcdef" gives cb 3 and is stored as "abc"; with cbValue 1 only
    // the NUL is written.
    memcpy(szValue, szFound, cb);
    szValue[cb] = '\0';
    return 0;
}
