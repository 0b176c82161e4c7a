/*
 * Stores one parsed section in the database. A reserved section goes in as its list of lines; a
 * general one is turned into a share, with the account databases at hand, and added as a record. 0
 * means stored, 1 means this section was left out, and -1 means a failure beyond the section's own
 * text.
 */
#include "orva/errcheck.h"
#include "share_internal.h"

namespace {

/* The codes by which a record refuses a section's own text. */
bool IsTextFault(uint32_t code)
{
    // Separates a section that is wrong in itself, which gives 1, from failures such as a database
    // error, which give -1.
    return code == ORVA_ERR_BAD_ARG || code == ORVA_ERR_SHARE_BAD_NAME || code == ORVA_ERR_SHARE_BAD_PATH;
}

}  // namespace

int ShareDBSetOne(ORVASHAREDB *pShareDb, OLIBSZLIST *pslLines, OLIBSZHASH *pshKeys, const char *szName, int type,
                  ShareIAccountDbs *pDbs)
{
    if (type == SHARE_SECTION_RESERVED) {
        if (pslLines == nullptr || pslLines->nItem < 1) {
            return 1;
        }
        if (OLIBCListDBSet(pShareDb->pDb, szName, pslLines) != 0) {
            ORVA_LOG("OLIBCListDBSet [%s] failed. orvaerr=0x%04X", szName, OLIBCErrGet());
            return -1;
        }
        return 0;
    }
    if (type != SHARE_SECTION_GENERAL) {
        ORVA_LOG("section type is unexpected! iSecType=%d", type);
        ORVA_ERR_SET(ORVA_ERR_NO_SECTION);
        return 1;
    }
    if (pshKeys == nullptr || pshKeys->nUsed < 1) {
        return 1;
    }
    // Opened once per build, on the first share section.
    if (pDbs->pUserDb == nullptr) {
        pDbs->pUserDb = ORVAUserDBOpen();
    }
    if (pDbs->pGroupDb == nullptr) {
        pDbs->pGroupDb = ORVAGroupDBOpen();
    }
    // A handle that did open stays in pDbs, which belongs to the caller, so a later call tries
    // only the missing one.
    if (pDbs->pUserDb == nullptr || pDbs->pGroupDb == nullptr) {
        ORVA_LOG("account databases cannot be opened. orvaerr=0x%04X", OLIBCErrGet());
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return -1;
    }
    ORVASHARE *pShare = ShareAllocFromConf(szName, pshKeys, pDbs->pGroupDb, pDbs->pUserDb);
    if (pShare == nullptr) {
        ORVA_LOG("ShareAllocFromConf [%s] failed. orvaerr=0x%04X", szName, OLIBCErrGet());
        return IsTextFault(OLIBCErrGet()) ? 1 : -1;
    }
    // The null old name makes this an addition, so a key already in the database is refused
    // instead of overwritten.
    const int ret = ORVAShareDBSet(pShareDb, nullptr, pShare);
    ORVAShareFree(pShare);
    if (ret != 0) {
        ORVA_LOG("ORVAShareDBSet failed. orvaerr=0x%04X", OLIBCErrGet());
        // The first of two sections of one upper-cased name wins.
        return OLIBCErrGet() == ORVA_ERR_SHARE_EXISTS ? 1 : -1;
    }
    return 0;
}
