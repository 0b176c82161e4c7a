/*
 * Checks one entry of an nftw walk and ends the walk at the first name that is too long.
 */
#include <ftw.h>
#include <string.h>

#include "orva/ea.h"
#include "orva/errcheck.h"
#include "orva/log.h"
#include "orva/log_user.h"
#include "shareset_internal.h"

namespace {

// Longer names do not fit once the encrypted file system has encoded them.
constexpr size_t kcchNameMax = 142;

}  // namespace

int ShareNameLengthCheck(const char *szPath, const struct stat *pStat, int type, struct FTW *pFtw)
{
    (void)pStat;
    // Other type codes, such as FTW_SL for a symbolic link or FTW_DNR for an unreadable folder,
    // let the walk go on unchecked.
    if (szPath == nullptr || (type != FTW_F && type != FTW_D)) {
        return 0;
    }
    // nftw gives the offset of the last component in base; without pFtw the text after the last
    // slash is taken, or the whole path when it has none.
    const char *szName = pFtw != nullptr ? szPath + pFtw->base : strrchr(szPath, '/');
    if (szName == nullptr) {
        szName = szPath;
    } else if (pFtw == nullptr) {
        szName++;
    }
    if (strlen(szName) <= kcchNameMax) {
        return 0;
    }
    ORVALogSet1(1, 3, type == FTW_D ? 0x11800d14 : 0x11800d15, szPath, "", "", "");
    ORVA_ERR_SET(ORVA_ERR_EA_NAME_TOO_LONG);
    return 1;
}
