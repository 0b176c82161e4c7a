/*
 * Writes a hash as a section through OLIBCFileModifySection in its write mode, refusing a null
 * hash before the file is touched.
 */
#include "orva/errcheck.h"
#include "orva/file.h"

extern "C" int OLIBCFileSetSection(const char *szFile, const char *szSection, const char *szNewSection,
                                   const OLIBSZHASH *pshHash, const char *szFormat)
{
    ORVA_CHECK_ARG_QUIET(pshHash != nullptr, -1);
    return OLIBCFileModifySection(szFile, szSection, szNewSection, pshHash, OLIB_FILE_SECTION_WRITE, szFormat);
}
