/*
 * Joins the "dc" values of a DN with dots and lowers the result: "dc=Example,dc=COM" gives
 * "example.com".
 */
#include <string.h>

#include "ldap_internal.h"
#include "orva/errcheck.h"
#include "orva/string.h"

extern "C" int ORVALDAPDNDomainNameGet(const char *szDN, char *szDomainName, uint32_t cbDomainName)
{
    ORVA_CHECK_ARG(((void *)0) != szDN, -1);
    ORVA_CHECK_ARG(((void *)0) != szDomainName, -1);
    ORVA_CHECK_ARG(0 < cbDomainName, -1);
    return LDAPIWithDcValues(szDN, ORVA_SRC, __LINE__, [&](const OLIBSZLIST *pValues) {
        // The name and its NUL must fit: a cut name would be another domain.
        size_t cch = 0;
        for (int i = 0; i < pValues->nItem; i++) {
            const char *szValue = OLIBCSzListGet(pValues, i);
            const size_t cchPiece = strlen(szValue) + (i > 0 ? 1 : 0);
            // cch leaves out the NUL, so >= keeps a byte for it: "example.com" reaches 7 + 4 = 11,
            // which fits a buffer of 12 but fails with 11, leaving "example" in the output.
            if (cch + cchPiece >= cbDomainName) {
                ORVA_ERR_SET(ORVA_ERR_LDAP_NAME_SIZE);
                return -1;
            }
            if (i > 0) {
                szDomainName[cch++] = '.';
            }
            // The + 1 copies the NUL too; the next round's dot overwrites it.
            memcpy(szDomainName + cch, szValue, strlen(szValue) + 1);
            cch += strlen(szValue);
        }
        return OLIBCStrCaseLower(szDomainName, nullptr, cbDomainName) != nullptr ? 0 : -1;
    });
}
