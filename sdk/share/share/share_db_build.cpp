#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "orva/account_db.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "share_internal.h"

extern "C" int ORVAShareDBBuild(FILE *fpConf, ORVASHAREDB *pShareDb)
{
    ORVA_CHECK_ARG_QUIET(fpConf != nullptr && pShareDb != nullptr && pShareDb->pDb != nullptr, -1);
    // The time and the date are taken before reading: a change made while
    // the build reads must make the next open rebuild.
    struct stat st;
    if (fstat(fileno(fpConf), &st) != 0) {
        ORVA_LOG("fstat() failed!! errno=%d/%m", errno);
        ORVA_ERR_SET(ORVA_ERR_STAT);
        return -1;
    }
    struct timespec date;
    if (AccountIStampDate(pShareDb->pDb, &st.st_mtim, &date) != 0) {
        return -1;
    }
    OLIBSZLIST *pslLines = OLIBCSzListAlloc(512);
    OLIBSZHASH *pshKeys = OLIBCSzHashAlloc(1024);
    char *szLine = nullptr;
    size_t cbLine = 0;
    ShareIAccountDbs dbs = {};
    orva::ScopeExit cleanUp([&] {
        OLIBCSzListFree(pslLines);
        OLIBCSzHashFree(pshKeys);
        free(szLine);
        if (dbs.pGroupDb != nullptr) {
            ORVAGroupDBClose(dbs.pGroupDb);
        }
        if (dbs.pUserDb != nullptr) {
            ORVAUserDBClose(dbs.pUserDb);
        }
    });
    if (pslLines == nullptr || pshKeys == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    char szSection[495] = "";
    int type = SHARE_SECTION_NONE;
    // A section whose own text is bad is dropped; any other failure fails
    // the whole build, so that a passing fault never makes a share-less
    // database that counts as current.
    auto storePending = [&]() -> int {
        if (type == SHARE_SECTION_NONE) {
            return 0;
        }
        const int stored = ShareDBSetOne(pShareDb, pslLines, pshKeys, szSection, type, &dbs);
        if (stored != 0) {
            ORVA_LOG("ShareDBSetOne() failed! orvaerr=0x%04X", OLIBCErrGet());
        }
        ShareDBSectionDataReset(pslLines, pshKeys, type);
        return stored < 0 ? -1 : 0;
    };
    errno = 0;
    ssize_t cch;
    while ((cch = getline(&szLine, &cbLine, fpConf)) >= 0) {
        // A NUL inside a line would hide the rest of it: such a line is
        // bad text, a header holding one names no section.
        const bool fNul = memchr(szLine, '\0', static_cast<size_t>(cch)) != nullptr;
        if (OLIBCFileIsSectionLine(szLine, static_cast<size_t>(cch))) {
            if (storePending() != 0) {
                return -1;
            }
            type = SHARE_SECTION_NONE;
            if (fNul) {
                continue;
            }
            if (ORVAShareParseSectionName(szLine, szSection, sizeof(szSection)) != 0) {
                ORVA_LOG("Failed to parse section name[%s], orvaerr=0x%04X", szLine, OLIBCErrGet());
                continue;
            }
            type = ShareSectionTypeGet(szSection);
            if (type == SHARE_SECTION_RESERVED && OLIBCSzListPush(&pslLines, szSection) < 0) {
                ORVA_LOG("OLIBCSzListPush [%s] failed!! orvaerr=0x%04X", szSection, OLIBCErrGet());
                return -1;
            }
            continue;
        }
        if (type == SHARE_SECTION_NONE) {
            continue;
        }
        if (fNul) {
            ORVA_LOG("Failed to set section data. section[%s], orvaerr=0x%04X", szSection, ORVA_ERR_BAD_ARG);
            ShareDBSectionDataReset(pslLines, pshKeys, type);
            type = SHARE_SECTION_NONE;
            continue;
        }
        const int set = ShareDBSectionDataSet(&pslLines, &pshKeys, szLine, type);
        if (set < 0) {
            return -1;
        }
        if (set > 0) {
            ORVA_LOG("Failed to set section data. section[%s], orvaerr=0x%04X", szSection, OLIBCErrGet());
            ShareDBSectionDataReset(pslLines, pshKeys, type);
            type = SHARE_SECTION_NONE;
        }
    }
    if (ferror(fpConf)) {
        ORVA_LOG("Fail to read the end of the file. errno=%d/%m", errno);
        ORVA_ERR_SET(ORVA_ERR_READ);
        return -1;
    }
    if (storePending() != 0) {
        return -1;
    }
    if (AccountIStampSyncTime(pShareDb->pDb, static_cast<int32_t>(static_cast<uint32_t>(st.st_mtime)), &date) != 0) {
        ORVA_LOG("OLIBCBdbConfSyncTimeSet() failed!! orvaerr=0x%04X", OLIBCErrGet());
        return -1;
    }
    return 0;
}
