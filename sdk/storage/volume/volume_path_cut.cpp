/*
 * Cuts a path after a number of components by copying it whole and ending the copy at the right
 * separator.
 */
#include <string.h>

#include "orva/errcheck.h"
#include "volume_internal.h"

namespace orva::volume {

bool PathCut(const char *szPath, size_t nComp, char *szOut, size_t cbOut)
{
    size_t cch = szPath != nullptr ? strlen(szPath) : 0;
    if (nComp < 1 || cch == 0 || szPath[0] != '/' || szOut == nullptr || cch >= cbOut) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return false;
    }
    memcpy(szOut, szPath, cch + 1);
    size_t seen = 0;
    // Starting at 1 skips the leading "/". For "/a/b/c" and 2, the slash at index 2 is counted
    // first and the one at 4 becomes the end, giving "/a/b".
    for (size_t i = 1; i < cch; i++) {
        if (szOut[i] == '/' && ++seen == nComp) {
            szOut[i] = '\0';
            return true;
        }
    }
    // No further "/": the path has exactly nComp components when nComp - 1
    // separators were seen.
    if (seen + 1 == nComp) {
        return true;
    }
    ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
    return false;
}

}  // namespace orva::volume
