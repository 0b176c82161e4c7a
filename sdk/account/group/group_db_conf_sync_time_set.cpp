#include <errno.h>
#include <stdio.h>
#include <sys/stat.h>

#include "orva/account_db.h"
#include "orva/errcheck.h"
#include "group_internal.h"

namespace {

/* The file's 32-bit modification time into each handle given: 0 or -1. */
int Stamp(FILE *fp, const char *szPath, OLIBBDB *pFirst, OLIBBDB *pSecond, struct timespec *pAfter)
{
    struct stat st;
    if (fstat(fileno(fp), &st) != 0) {
        ORVA_LOG("stat [%s] failed!! errno=%d/%m", szPath, errno);
        ORVA_ERR_SET(ORVA_ERR_STAT);
        return -1;
    }
    const int32_t t = static_cast<int32_t>(static_cast<uint32_t>(st.st_mtime));
    for (OLIBBDB *pDb : {pFirst, pSecond}) {
        if (pDb != nullptr && AccountIStampSyncTime(pDb, t, pAfter) != 0) {
            ORVA_LOG("OLIBCBdbConfSyncTimeSet() failed!! orvaerr=0x%04X", OLIBCErrGet());
            return -1;
        }
    }
    return 0;
}

}  // namespace

int GroupDbConfSyncTimeSet(ORVAGROUPDB *pDb, FILE *fpGroup, FILE *fpDesc)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != pDb, -1);
    ORVA_CHECK_ARG_QUIET(((void *)0) != pDb->pGRPName && ((void *)0) != pDb->pGRPGID, -1);
    ORVA_CHECK_ARG_QUIET(((void *)0) != pDb->pGRPDesc, -1);
    FILE *fpOwnGroup = nullptr;
    FILE *fpOwnDesc = nullptr;
    orva::ScopeExit done([&] {
        if (fpOwnGroup != nullptr) {
            fclose(fpOwnGroup);
        }
        if (fpOwnDesc != nullptr) {
            fclose(fpOwnDesc);
        }
    });
    if (fpGroup == nullptr) {
        fpGroup = fpOwnGroup = fopen(ORVA_GROUP_PATH, "re");
    }
    if (fpDesc == nullptr) {
        fpDesc = fpOwnDesc = fopen(ORVA_GROUP_DESC_PATH, "re");
    }
    if (fpGroup == nullptr || fpDesc == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return -1;
    }
    struct timespec after = {};
    if (Stamp(fpGroup, ORVA_GROUP_PATH, pDb->pGRPGID, pDb->pGRPName, &after) != 0) {
        return -1;
    }
    return Stamp(fpDesc, ORVA_GROUP_DESC_PATH, pDb->pGRPDesc, nullptr, &after);
}
