/*
 * Tells whether the volume holding a share's index database has the minimum free space: 1 if so, 0
 * if not, -1 on failure.
 */
#include <stdint.h>
#include <sys/statfs.h>

#include "index_internal.h"
#include "orva/ea.h"
#include "orva/errcheck.h"

extern "C" int ORVAFIndexIsSpaceEnough(const char *szSharePath)
{
    ORVA_CHECK_ARG_QUIET(szSharePath != nullptr, -1);
    char szDb[FINDEX_QUEUE_PATH_SIZE];
    if (EAPath(ORVA_EA_MODE_FOLDER, szSharePath, ORVA_FINDEX_DB_NAME, szDb, sizeof(szDb)) != 0) {
        return -1;
    }
    char szVol[FINDEX_QUEUE_PATH_SIZE];
    if (ORVAShareVolPathGet(szDb, szVol, sizeof(szVol)) != 0) {
        ORVA_ERR_SET(ORVA_ERR_INDEX_NO_VOLUME);
        return -1;
    }
    struct statfs st;
    if (statfs(szVol, &st) != 0) {
        ORVA_LOG("statfs(%s) fail %m", szVol);
        return -1;
    }
    // Both factors are widened first, so the product cannot wrap at 32 bits; f_bavail leaves out
    // blocks reserved for root.
    const uint64_t cbAvail = static_cast<uint64_t>(st.f_bavail) * static_cast<uint64_t>(st.f_bsize);
    return cbAvail >= ORVA_FINDEX_SPACE_MIN ? 1 : 0;
}
