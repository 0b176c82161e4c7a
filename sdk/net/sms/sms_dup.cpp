/*
 * Makes a deep copy of an ORVASMS, so that source and copy can be freed independently with
 * ORVASmsFree. If one text cannot be copied, those already made are released and the answer is -1.
 */
#include <stdlib.h>
#include <string.h>

#include "sms_internal.h"

namespace {

// A copy of a text (null stays null); false when memory ran out.
bool Copy(const char *szSrc, char **pszDst)
{
    *pszDst = nullptr;
    // A null source succeeds without calling strdup, so false can only mean a failed allocation.
    return szSrc == nullptr || (*pszDst = strdup(szSrc)) != nullptr;
}

}  // namespace

extern "C" int ORVASmsDup(ORVASMS *pDst, const ORVASMS *pSrc)
{
    if (pDst == nullptr || pSrc == nullptr) {
        return -1;
    }
    // Nulls every pointer first, so that ORVASmsFree after a partial copy sees only texts made
    // here. Texts pDst still owned would be lost, and pDst must not be pSrc.
    memset(pDst, 0, sizeof(*pDst));
    pDst->port = pSrc->port;
    pDst->fSSL = pSrc->fSSL;
    pDst->interval = pSrc->interval;
    pDst->fRateLimit = pSrc->fRateLimit;
    if (!Copy(pSrc->szProvider, &pDst->szProvider) || !Copy(pSrc->szUrlTemplate, &pDst->szUrlTemplate) ||
        !Copy(pSrc->szSepChar, &pDst->szSepChar) || !Copy(pSrc->szUser, &pDst->szUser) ||
        !Copy(pSrc->szPassword, &pDst->szPassword) || !Copy(pSrc->szPhone1, &pDst->szPhone1) ||
        !Copy(pSrc->szPhone2, &pDst->szPhone2) || !Copy(pSrc->szTemplateDir, &pDst->szTemplateDir)) {
        ORVASmsFree(pDst);
        return -1;
    }
    return 0;
}
