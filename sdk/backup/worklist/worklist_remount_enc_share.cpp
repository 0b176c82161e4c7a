/*
 * Remounts the ecryptfs folder of an encrypted share that is mounted at present, and locks the
 * share if the mount command fails. A share in another encryption state is left as it is.
 */
#include <string.h>

#include "orva/log.h"
#include "orva/log_user.h"
#include "orva/proc.h"
#include "orva/share.h"
#include "orva/share_encrypt.h"
#include "worklist_internal.h"

namespace {
constexpr char kMount[] = "/bin/mount";
constexpr uint32_t kEventRemountFailed = 0x12400016;
}  // namespace

extern "C" int ORVABkpRemountEncShare(const char *szShare, const char *szEncDir, const char *szMountPoint)
{
    if (szShare == nullptr || szEncDir == nullptr || szMountPoint == nullptr) {
        BKP_LOG(BKP_LOG_GENERAL, "Input bad parameter.");
        return -1;
    }
    ORVASHARE *pShare = nullptr;
    if (ORVAShareGet(szShare, &pShare) != 0) {
        BKP_LOG(BKP_LOG_GENERAL, "Fail get the share :[%s].", szShare);
        ORVAShareFree(pShare);
        return -1;
    }
    // The whole encryption field must equal the mounted value; testing the single bit would also
    // let through a share with further encryption bits set.
    if ((pShare->status & ORVA_SHARE_ENC_MASK) == ORVA_SHARE_ENC_MOUNTED) {
        // The remount option acts on the mount already in place instead of stacking a second one.
        // The array must end with a null pointer, and the casts only satisfy the argument type.
        char *rgszArgv[] = {const_cast<char *>(kMount), const_cast<char *>("-t"), const_cast<char *>("ecryptfs"),
                            const_cast<char *>("-o"), const_cast<char *>("remount"), const_cast<char *>(szEncDir),
                            const_cast<char *>(szMountPoint), nullptr};
        if (OLIBCProcExecIO(kMount, rgszArgv, nullptr) != 0) {
            BKP_LOG(BKP_LOG_GENERAL, "Remount %s failed.", szMountPoint);
            ORVALogSet1(ORVA_LOG_CLASS_BKP, ORVA_LOG_LEVEL_WARN, kEventRemountFailed, pShare->szName, "", "", "");
            // Whatever is left mounted is not trusted: the share is locked.
            ORVASHAREENCARG arg;
            // Fields of the request that are not filled in below reach the lock action as zero.
            memset(&arg, 0, sizeof(arg));
            snprintf(arg.szName, sizeof(arg.szName), "%s", pShare->szName);
            if (ORVAShareEncryptionAction(ORVA_SHARE_ENC_LOCK, &arg) != 0) {
                BKP_LOG(BKP_LOG_GENERAL, "Lock %s failed.", pShare->szName);
            }
        }
    }
    // The result 0 covers a share that needed no remount as well as one whose remount failed; -1
    // is kept for bad arguments and a failed lookup.
    ORVAShareFree(pShare);
    return 0;
}
