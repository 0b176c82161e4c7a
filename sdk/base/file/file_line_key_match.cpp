#include <string.h>

#include "file_internal.h"
#include "orva/errcheck.h"

using namespace orva::file;

extern "C" int OLIBCFileLineKeyMatch(char *szLine, const char *szKey)
{
    ORVA_CHECK_ARG_QUIET(szLine != nullptr && szKey != nullptr, 0);
    KeyLine kl;
    if (!ParseKeyLine(szLine, &kl)) {
        return 0;
    }
    bool fMatch = kl.key == szKey;
    // The caller reads the key as it stood in the file from the line.
    if (kl.fHasEq) {
        szLine[kl.cbKeyText] = '\0';
    }
    return fMatch ? 1 : 0;
}
