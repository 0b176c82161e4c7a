/*
 * Removes a section through OLIBCFileModifySection, passing nulls and a zero beyond the two names.
 */
#include "orva/file.h"

extern "C" int OLIBCFileRemoveSection(const char *szFile, const char *szSection)
{
    return OLIBCFileModifySection(szFile, szSection, nullptr, nullptr, 0, nullptr);
}
