#include "orva/errcheck.h"
#include "orva/share.h"
#include "usbcopy_internal.h"

extern "C" int USBCopySetFolderToDefault(int kind)
{
    char szName[OLIB_BDB_KEY_NAME_SIZE];
    const int exists = CheckUsbDefaultFolderExist(kind, szName, sizeof(szName));
    if (exists < 0) {
        ORVA_LOG("Failed to CheckUsbDefaultFolderExist");
        return -1;
    }
    if (exists == 0) {
        if (USBCopySetDestFolder(kind, nullptr) != 0) {
            ORVA_LOG("USBCopySetDestFolder(SZK_EMPTY_FOLDER_DEFAULT) fail");
            return -1;
        }
        return 0;
    }
    ORVASHARE *pShare = nullptr;
    orva::ScopeExit freeShare([&] { ORVAShareFree(pShare); });
    if (ORVAShareGet(szName, &pShare) != 0) {
        ORVA_LOG("Failed to get share naming: %s", szName);
        return -1;
    }
    if (USBCopySetDestFolder(kind, pShare) != 0) {
        ORVA_LOG("USBCopySetDestFolder(SZK_USBCOPY_FOLDER_DEFAULT) fail");
        return -1;
    }
    return 0;
}
