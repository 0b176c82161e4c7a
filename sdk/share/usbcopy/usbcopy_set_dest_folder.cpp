#include <stdint.h>
#include <string.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <string>

#include "orva/conf.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/lock.h"
#include "orva/ownfile.h"
#include "orva/proc.h"
#include "usbcopy_internal.h"

namespace {

// Signals the daemon whether the destination has room for the device's data.
void OfferRoom(const USBCOPYKEYS *pKeys, const char *szDestPath)
{
    // Only root's own file at the "/tmp" name, read through the descriptor
    // checked; anything else put there counts as no waiting device.
    char szApplying[32];
    const int fdApplying = OLIBCFileOwnOpenRead(USBCOPY_APPLYING_FILE, szApplying, sizeof(szApplying));
    auto closeApplying = orva::ScopeExit([fdApplying] {
        if (fdApplying >= 0) {
            close(fdApplying);
        }
    });
    char szDev[64];
    const int cbDev = fdApplying < 0 ? 0
                                     : OLIBCFileGetKeyValue(szApplying, pKeys->szDevKey, szDev, sizeof(szDev),
                                                            OLIB_FILE_KEY_FIRST);
    if (cbDev <= 1) {
        // No device waits: the tool looks for one and, on success, starts the
        // copy itself; the daemon is only told of room for a waiting device.
        char *rgszArgv[] = {const_cast<char *>(USBCOPY_DETECT_TOOL), const_cast<char *>("--detect"), nullptr};
        OLIBCProcExecIO(USBCOPY_DETECT_TOOL, rgszArgv, nullptr);
        return;
    }
    char szSrcPath[4096];
    if (OLIBCFileGetKeyValue(szApplying, pKeys->szPathKey, szSrcPath, sizeof(szSrcPath), OLIB_FILE_KEY_FIRST) <= 1) {
        return;
    }
    struct statvfs stDest;
    struct statvfs stSrc;
    if (szDestPath == nullptr || statvfs(szDestPath, &stDest) != 0 || statvfs(szSrcPath, &stSrc) != 0) {
        return;
    }
    const int64_t room = static_cast<int64_t>(stDest.f_bavail) * static_cast<int64_t>(stDest.f_frsize);
    const int64_t need =
        static_cast<int64_t>(stSrc.f_blocks - stSrc.f_bavail) * static_cast<int64_t>(stSrc.f_frsize);
    USBCopySignalDaemon(room > need ? ORVA_USBCOPY_SIG_ROOM : ORVA_USBCOPY_SIG_NO_ROOM);
}

// 1 when the key holds szWas (a missing key holds ""), 0 when it holds
// another value, -1.
int Holds(const USBCOPYKEYS *pKeys, const char *szWas)
{
    // Room for szWas and a byte more: a longer value is another one.
    std::string value(strlen(szWas) + 2, '\0');
    const int cb = OLIBCFileGetKeyValue(ORVA_INFO_CONF, pKeys->szFolderKey, value.data(),
                                        static_cast<int>(value.size()), OLIB_FILE_KEY_FIRST);
    if (cb < 0) {
        return OLIBCErrGet() == ORVA_ERR_BUFFER_SIZE ? 0 : -1;
    }
    return strcmp(cb == 0 ? "" : value.c_str(), szWas) == 0 ? 1 : 0;
}

// The setting, and with szWas only while the key still holds it: the check
// and the write under one hold of the lock, the room check after it. 1 set,
// 0 the key held another value (nothing written, no signal), -1.
int SetDest(int kind, const char *szWas, const ORVASHARE *pShare)
{
    const USBCOPYKEYS *pKeys = USBCopyKeysGet(kind);
    if (pKeys == nullptr) {
        ORVA_LOG("Bad parameter");
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    const char *szValue = pShare != nullptr && pShare->szName != nullptr ? pShare->szName : "";
    if (OLIBCFileLock(ORVA_LOCK_ORVAINFO | ORVA_LOCK_EX | ORVA_LOCK_NB, 5) != 0) {
        ORVA_LOG("Failed to lock orvainfo");
        return -1;
    }
    int ret = szWas != nullptr ? Holds(pKeys, szWas) : 1;
    if (ret == 1 && OLIBCFileSetKeyValue(ORVA_INFO_CONF, pKeys->szFolderKey, szValue, "%s=\"%s\"\n") != 1) {
        ret = -1;
    }
    if (OLIBCFileUnlock(ORVA_LOCK_ORVAINFO) != 0) {
        ret = -1;
    }
    if (ret != 1) {
        return ret;
    }
    // The setting stands; the daemon's answer never undoes it.
    if (szValue[0] == '\0') {
        USBCopySignalDaemon(ORVA_USBCOPY_SIG_NO_ROOM);
        return 1;
    }
    OfferRoom(pKeys, pShare->szPath);
    return 1;
}

}  // namespace

extern "C" int USBCopySetDestFolder(int kind, const ORVASHARE *pShare)
{
    return SetDest(kind, nullptr, pShare) < 0 ? -1 : 0;
}

extern "C" int USBCopyReplaceDestFolder(int kind, const char *szWas, const ORVASHARE *pShare)
{
    if (szWas == nullptr) {
        ORVA_LOG("Bad parameter");
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    return SetDest(kind, szWas, pShare);
}
