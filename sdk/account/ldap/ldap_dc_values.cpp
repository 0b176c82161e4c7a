/*
 * Splits a DN into its RDNs, collects the values of the "dc" ones and lends that list to a
 * callback, whose result is passed back. DcValues builds the list and hands over its ownership;
 * LDAPIWithDcValues frees it once the callback returns, so the callback must not keep pointers
 * into it.
 */
#include <strings.h>

#include "ldap_internal.h"
#include "orva/errcheck.h"

namespace {

// The values of the "dc" RDNs into a new *ppValues: their number, or -1.
int DcValues(const char *szDN, OLIBSZLIST **ppValues)
{
    *ppValues = nullptr;
    OLIBSZLIST *pRDNs = OLIBCSzListAlloc(512);
    OLIBSZLIST *pValues = pRDNs != nullptr ? OLIBCSzListAlloc(512) : nullptr;
    // Captures by reference, so it frees the lists the pointers hold at return, not those first
    // allocated: the extraction and the push take the pointers' addresses.
    orva::ScopeExit done([&] {
        OLIBCSzListFree(pRDNs);
        OLIBCSzListFree(pValues);
    });
    if (pValues == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    const int cRDN = ORVALDAPRDNListExtract(szDN, &pRDNs);
    if (cRDN <= 0) {
        if (cRDN == 0) {
            ORVA_ERR_SET(ORVA_ERR_LINE_FORMAT);
        }
        return -1;
    }
    for (int i = 0; i < cRDN; i++) {
        char szAttr[1024];
        char szVal[1024];
        if (ORVALDAPRDNPairExtract(OLIBCSzListGet(pRDNs, i), szAttr, sizeof(szAttr), szVal, sizeof(szVal)) != 0) {
            return -1;
        }
        if (strcasecmp(szAttr, "dc") == 0 && OLIBCSzListPush(&pValues, szVal) < 0) {
            return -1;
        }
    }
    *ppValues = pValues;
    // Keeps the scope exit from freeing the list just handed out.
    pValues = nullptr;
    return (*ppValues)->nItem;
}

}  // namespace

int LDAPIWithDcValues(const char *szDN, const char *szSrc, int line,
                      const std::function<int(const OLIBSZLIST *pValues)> &fn)
{
    OLIBSZLIST *pValues = nullptr;
    const int cValues = DcValues(szDN, &pValues);
    orva::ScopeExit done([&] { OLIBCSzListFree(pValues); });
    if (cValues < 0) {
        return -1;
    }
    // "cn=a,ou=b" ends here: its RDNs are well formed but none is a "dc" one.
    if (cValues == 0) {
        OLIBCErrSetEx(ORVA_ERR_LINE_FORMAT, szSrc, line);
        return -1;
    }
    return fn(pValues);
}
