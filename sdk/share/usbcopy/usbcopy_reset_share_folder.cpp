/*
 * Moves a copy kind off a removed share if that was its destination: to the default share, or to
 * no destination when the default itself was removed. 1 means set, 0 nothing changed, -1 failure.
 */
#include <string.h>

#include "orva/errcheck.h"
#include "usbcopy_internal.h"

extern "C" int USBCopyResetShareFolder(int kind, const char *szCurrent, const char *szRemoved)
{
    if (USBCopyKeysGet(kind) == nullptr || szCurrent == nullptr || szRemoved == nullptr) {
        ORVA_LOG("Bad parameter");
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    if (strcmp(szCurrent, szRemoved) != 0) {
        return 0;
    }
    // Only over the destination the caller read: one chosen elsewhere since
    // stands (0).
    if (strcmp(szCurrent, USBCOPY_DEFAULT_SHARE) != 0) {
        return USBCopyFolderToDefaultIf(kind, szCurrent);
    }
    // The default is the removed share, so the null share empties the key instead.
    const int set = USBCopyReplaceDestFolder(kind, szCurrent, nullptr);
    if (set < 0) {
        ORVA_LOG("USBCopySetDestFolder(SZK_EMPTY_FOLDER_DEFAULT) fail");
    }
    return set;
}
