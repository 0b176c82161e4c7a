/*
 * Reads one user by key and joins the name, shadow and misc records into a new ORVAUSER. The name
 * record is read first: for a name that is not local it alone fills the user, with an empty
 * password. For a local name the shadow record is required and the misc record is optional. The
 * unpacked fields point into the text held by the Value objects, so these must live until
 * ORVAUserAlloc has returned.
 */
#include <stdlib.h>
#include <strings.h>

#include "orva/errcheck.h"
#include "orva/string.h"
#include "user_internal.h"

namespace {

// A record's value as text; freed (and wiped: shadow lines hold hashes) at
// the end of the read.
struct Value {
    char *sz = nullptr;
    size_t cb = 0;
    ~Value()
    {
        if (sz != nullptr) {
            explicit_bzero(sz, cb);
            free(sz);
        }
    }
};

int ReadText(OLIBBDB *pDb, const char *szKey, Value *pValue)
{
    void *pRaw = nullptr;
    size_t cbRaw = 0;
    const int ret = OLIBCBdbGet(pDb, szKey, strlen(szKey) + 1, &pRaw, &cbRaw);
    if (ret == 0) {
        pValue->sz = UserIValueText(pRaw, cbRaw);
        pValue->cb = cbRaw + 1;
    }
    if (pRaw != nullptr) {
        explicit_bzero(pRaw, cbRaw);
    }
    OLIBCBdbFree(pRaw);
    // A record that was read but could not be turned into text is a failure too.
    return ret != 0 || pValue->sz == nullptr ? -1 : 0;
}

}  // namespace

extern "C" int ORVAUserDBGet(ORVAUSERDB *pDb, const char *szUpperName, ORVAUSER **ppUser)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != pDb && ((void *)0) != szUpperName && ((void *)0) != ppUser, -1);
    Value name;
    if (ReadText(pDb->pPWDName, szUpperName, &name) != 0) {
        ORVA_ERR_SET(ORVA_ERR_USER_NOT_EXIST);
        return -1;
    }
    UserIPasswdLine pw;
    if (UserDBPasswdUnpack(name.sz, &pw) != 0) {
        return -1;
    }
    char *szUserName = pw.rgField[0];
    if (UserINameKind(szUserName) != ORVA_ACCOUNT_KIND_LOCAL) {
        return ORVAUserAlloc(ppUser, szUserName, "", pw.uid, pw.gid, pw.rgField[4], pw.rgField[5], pw.rgField[6], -1,
                             0, nullptr);
    }

    Value shadow;
    if (ReadText(pDb->pPWDShadow, szUpperName, &shadow) != 0) {
        return -1;
    }
    UserIShadowLine sp;
    if (UserDBShadowUnpack(shadow.sz, &sp) != 0) {
        return -1;
    }

    Value misc;
    uint32_t privilege = 0;
    const char *szMail = nullptr;
    // The admin's misc record is not read, which leaves privilege 0 and no mail.
    if (strcasecmp(szUpperName, "admin") != 0) {
        if (ReadText(pDb->pPWDOrvaser, szUpperName, &misc) == 0) {
            char *pColon = strchr(misc.sz, ':');
            if (pColon == nullptr) {
                ORVA_ERR_SET(ORVA_ERR_LINE_FORMAT);
                return -1;
            }
            // In "bob:0:m" atoi stops at the second colon and gives 0, and the mail is "m"; with
            // one colon the mail stays null.
            privilege = static_cast<uint32_t>(atoi(pColon + 1));
            char *pSecond = strchr(pColon + 1, ':');
            if (pSecond != nullptr) {
                szMail = pSecond + 1;
            }
        } else if (OLIBCErrGet() != ORVA_ERR_NOT_FOUND) {
            // A missing misc record is accepted, any other read error is not.
            return -1;
        }
    }

    const size_t cbDescription = strlen(pw.rgField[4]) + 1;
    char *szDescription = static_cast<char *>(malloc(cbDescription));
    if (szDescription == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    if (OLIBCStrDecodeColon(pw.rgField[4], szDescription, cbDescription) < 0) {
        free(szDescription);
        return -1;
    }
    // Shadow fields 3 to 9 are rgNumber[0..6]: minimum [1], maximum [2],
    // expiry [5].
    const uint32_t fCannotChange = sp.rgNumber[1] >= sp.rgNumber[2] ? 1 : 0;
    // A minimum of 100000 with a maximum of 99999, as StoreUser writes them, gives fCannotChange
    // 1; 0 with 99999 gives 0.
    const int ret = ORVAUserAlloc(ppUser, szUserName, sp.rgField[1], pw.uid, pw.gid, szDescription, pw.rgField[5],
                                  pw.rgField[6], static_cast<int32_t>(sp.rgNumber[5]), fCannotChange, szMail);
    free(szDescription);
    if (ret != 0) {
        return -1;
    }
    (*ppUser)->privilege = privilege;
    return 0;
}
