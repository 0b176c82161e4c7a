/*
 * Finds a share by the text of one attribute, chosen by type. AttrArg can live on the stack
 * because ShareIReadLocked runs ReadByAttr before it returns, with the database open under the
 * lock.
 */
#include "orva/errcheck.h"
#include "share_internal.h"

namespace {

struct AttrArg {
    const char *szAttr;
    int type;
    ORVASHARE **ppShare;
};

int ReadByAttr(ORVASHAREDB *pShareDb, void *pArg)
{
    AttrArg *pAttr = static_cast<AttrArg *>(pArg);
    return ORVAShareDBGetByAttrStr(pShareDb, pAttr->szAttr, pAttr->type, pAttr->ppShare);
}

}  // namespace

extern "C" int ORVAShareGetByAttrStr(const char *szShareAttr, int type, ORVASHARE **ppShare)
{
    ORVA_CHECK_ARG(((void *)0) != szShareAttr, -1);
    ORVA_CHECK_ARG(NULL != ppShare, -1);
    AttrArg attr = {szShareAttr, type, ppShare};
    return ShareIReadLocked(ReadByAttr, &attr);
}
