/*
 * Points a copy kind at the default share, or clears its destination when that share does not
 * exist. Given szWas, it writes only while the key still holds that value; with null it writes
 * regardless.
 */
#include "orva/errcheck.h"
#include "orva/share.h"
#include "usbcopy_internal.h"

namespace {

// 1 set, 0 the key no longer held szWas, -1.
int Set(int kind, const char *szWas, const ORVASHARE *pShare)
{
    if (szWas != nullptr) {
        return USBCopyReplaceDestFolder(kind, szWas, pShare);
    }
    // The plain setter returns 0 for success; it becomes 1 so that both branches answer alike.
    return USBCopySetDestFolder(kind, pShare) != 0 ? -1 : 1;
}

}  // namespace

int USBCopyFolderToDefaultIf(int kind, const char *szWas)
{
    char szName[OLIB_BDB_KEY_NAME_SIZE];
    const int exists = CheckUsbDefaultFolderExist(kind, szName, sizeof(szName));
    if (exists < 0) {
        ORVA_LOG("Failed to CheckUsbDefaultFolderExist");
        return -1;
    }
    if (exists == 0) {
        const int set = Set(kind, szWas, nullptr);
        if (set < 0) {
            ORVA_LOG("USBCopySetDestFolder(SZK_EMPTY_FOLDER_DEFAULT) fail");
        }
        return set;
    }
    ORVASHARE *pShare = nullptr;
    orva::ScopeExit freeShare([&] { ORVAShareFree(pShare); });
    // The setter needs the whole share, not just its name. If it has gone since the check above,
    // this fails and the key stays as it was.
    if (ORVAShareGet(szName, &pShare) != 0) {
        ORVA_LOG("Failed to get share naming: %s", szName);
        return -1;
    }
    const int set = Set(kind, szWas, pShare);
    if (set < 0) {
        ORVA_LOG("USBCopySetDestFolder(SZK_USBCOPY_FOLDER_DEFAULT) fail");
    }
    return set;
}

extern "C" int USBCopySetFolderToDefault(int kind)
{
    // Without szWas the answer is 1 or -1, so no third case is lost here.
    return USBCopyFolderToDefaultIf(kind, nullptr) < 0 ? -1 : 0;
}
