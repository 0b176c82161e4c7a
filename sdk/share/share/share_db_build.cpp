#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <new>
#include <string>

#include "orva/account_db.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "share_internal.h"

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

/* Samba passes over a line whose first non-blank is "#" or ";". */
bool IsCommentLine(const char *szLine)
{
    while (IsBlank(*szLine)) {
        szLine++;
    }
    return *szLine == '#' || *szLine == ';';
}

/* Whether the line (cch bytes) ends in "\" with only blanks after it, as
 * Samba continues a line; the backslash and what follows are cut off. */
bool CutContinuation(char *szLine, size_t cch)
{
    while (cch > 0 && IsBlank(szLine[cch - 1])) {
        cch--;
    }
    if (cch == 0 || szLine[cch - 1] != '\\') {
        return false;
    }
    szLine[cch - 1] = '\0';
    return true;
}

/* Adds a continued line to the text so far; the blanks where they meet
 * shrink to the first of them, as Samba reads them. */
bool AppendContinued(std::string *pText, const char *szLine)
{
    try {
        if (!pText->empty() && IsBlank(pText->back())) {
            while (IsBlank(*szLine)) {
                szLine++;
            }
        } else if (IsBlank(*szLine)) {
            pText->push_back(*szLine);
            while (IsBlank(*szLine)) {
                szLine++;
            }
        }
        pText->append(szLine);
        return true;
    } catch (const std::bad_alloc &) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return false;
    }
}

}  // namespace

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
    // A share section's line that ends in "\" continues on the next; the
    // text so far, without the backslash.
    std::string continued;
    bool fContinued = false;
    // One whole line of the current section; a line that is bad text drops
    // the section.
    auto addLine = [&](char *szText) -> int {
        const int set = ShareDBSectionDataSet(&pslLines, &pshKeys, szText, type);
        if (set < 0) {
            return -1;
        }
        if (set > 0) {
            ORVA_LOG("Failed to set section data. section[%s], orvaerr=0x%04X", szSection, OLIBCErrGet());
            ShareDBSectionDataReset(pslLines, pshKeys, type);
            type = SHARE_SECTION_NONE;
        }
        return 0;
    };
    // A continued line cut short by a header or the end of the file ends
    // there: the header is never taken into a value, so no share is lost.
    auto endContinued = [&]() -> int {
        if (!fContinued) {
            return 0;
        }
        fContinued = false;
        return type == SHARE_SECTION_NONE ? 0 : addLine(continued.data());
    };
    errno = 0;
    ssize_t cch;
    while ((cch = getline(&szLine, &cbLine, fpConf)) >= 0) {
        // A NUL inside a line would hide the rest of it: such a line is
        // bad text, a header holding one names no section.
        const bool fNul = memchr(szLine, '\0', static_cast<size_t>(cch)) != nullptr;
        if (OLIBCFileIsSectionLine(szLine, static_cast<size_t>(cch))) {
            if (endContinued() != 0 || storePending() != 0) {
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
            fContinued = false;
            continue;
        }
        // The reserved sections keep their lines as they stand.
        if (type != SHARE_SECTION_GENERAL) {
            if (addLine(szLine) != 0) {
                return -1;
            }
            continue;
        }
        if (!fContinued) {
            if (IsCommentLine(szLine)) {
                continue;
            }
            if (!CutContinuation(szLine, static_cast<size_t>(cch))) {
                if (addLine(szLine) != 0) {
                    return -1;
                }
                continue;
            }
            continued.clear();
            if (!AppendContinued(&continued, szLine)) {
                return -1;
            }
            fContinued = true;
            continue;
        }
        fContinued = CutContinuation(szLine, static_cast<size_t>(cch));
        if (!AppendContinued(&continued, szLine)) {
            return -1;
        }
        if (!fContinued && addLine(continued.data()) != 0) {
            return -1;
        }
    }
    if (ferror(fpConf)) {
        ORVA_LOG("Fail to read the end of the file. errno=%d/%m", errno);
        ORVA_ERR_SET(ORVA_ERR_READ);
        return -1;
    }
    if (endContinued() != 0 || storePending() != 0) {
        return -1;
    }
    if (AccountIStampSyncTime(pShareDb->pDb, static_cast<int32_t>(static_cast<uint32_t>(st.st_mtime)), &date) != 0) {
        ORVA_LOG("OLIBCBdbConfSyncTimeSet() failed!! orvaerr=0x%04X", OLIBCErrGet());
        return -1;
    }
    return 0;
}
