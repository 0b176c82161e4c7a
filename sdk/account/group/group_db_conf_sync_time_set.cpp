/*
 * Stamps the three group databases with the modification times of the text files they mirror. The
 * time of the group file goes into the gid and name databases, that of the description file into
 * the description database, all with one shared date. A caller may pass its own open files or
 * date; whatever is null is opened or worked out here.
 */
#include <errno.h>
#include <stdio.h>
#include <sys/stat.h>

#include "orva/account_db.h"
#include "orva/errcheck.h"
#include "group_internal.h"

namespace {

/* The file's modification time: 0 or -1. */
int TimeOf(FILE *fp, const char *szPath, struct timespec *pTime)
{
    struct stat st;
    if (fstat(fileno(fp), &st) != 0) {
        ORVA_LOG("stat [%s] failed!! errno=%d/%m", szPath, errno);
        ORVA_ERR_SET(ORVA_ERR_STAT);
        return -1;
    }
    *pTime = st.st_mtim;
    return 0;
}

/* The 32-bit modification time into each handle given: 0 or -1. */
int Stamp(const struct timespec &time, OLIBBDB *pFirst, OLIBBDB *pSecond, const struct timespec *pDate)
{
    // Only the low 32 bits of the seconds are kept, so a later time wraps: 2147483648 is stored as
    // -2147483648.
    const int32_t t = static_cast<int32_t>(static_cast<uint32_t>(time.tv_sec));
    // A null handle is skipped, which lets the description database be stamped alone. The first
    // failure ends the loop and leaves the second handle unstamped.
    for (OLIBBDB *pDb : {pFirst, pSecond}) {
        if (pDb != nullptr && AccountIStampSyncTime(pDb, t, pDate) != 0) {
            ORVA_LOG("OLIBCBdbConfSyncTimeSet() failed!! orvaerr=0x%04X", OLIBCErrGet());
            return -1;
        }
    }
    return 0;
}

}  // namespace

int GroupDbConfSyncTimeSet(ORVAGROUPDB *pDb, FILE *fpGroup, FILE *fpDesc, const struct timespec *pDate)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != pDb, -1);
    ORVA_CHECK_ARG_QUIET(((void *)0) != pDb->pGRPName && ((void *)0) != pDb->pGRPGID, -1);
    ORVA_CHECK_ARG_QUIET(((void *)0) != pDb->pGRPDesc, -1);
    FILE *fpOwnGroup = nullptr;
    FILE *fpOwnDesc = nullptr;
    // Only files opened here are closed; those of the caller stay open, also on failure.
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
    struct timespec group;
    struct timespec desc;
    // Both times are read before the first stamp, so a failing fstat leaves the databases
    // unchanged.
    if (TimeOf(fpGroup, ORVA_GROUP_PATH, &group) != 0 || TimeOf(fpDesc, ORVA_GROUP_DESC_PATH, &desc) != 0) {
        return -1;
    }
    struct timespec date;
    if (pDate == nullptr) {
        // A dump's: after the two files it wrote.
        struct timespec newest = group;
        AccountINewest(&newest, &desc);
        if (AccountIStampDate(pDb->pGRPName, &newest, &date) != 0) {
            return -1;
        }
        pDate = &date;
    }
    if (Stamp(group, pDb->pGRPGID, pDb->pGRPName, pDate) != 0) {
        return -1;
    }
    return Stamp(desc, pDb->pGRPDesc, nullptr, pDate);
}
