#include <new>
#include <vector>

#include "orva/errcheck.h"
#include "orva/list.h"
#include "orva/string.h"
#include "group_internal.h"

extern "C" int ORVAUserGetValidUserList2(const char *szList, char **pszOut, size_t *pcbOut, ORVAGROUPDB *pGroupDb,
                                         ORVAUSERDB *pUserDb)
{
    ORVA_CHECK_ARG(((void *)0) != szList && ((void *)0) != pszOut && ((void *)0) != pUserDb, -1);
    OLIBSZLIST *pslNames = OLIBCSzListAlloc(512);
    orva::ScopeExit done([&] { OLIBCSzListFree(pslNames); });
    if (pslNames == nullptr || OLIBCStrSep(szList, ",", &pslNames) < 0) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    try {
        std::vector<const char *> names;
        for (int i = 0; i < pslNames->nItem; i++) {
            // Lists are written "alice, bob" by hand and by Samba's own
            // tools, and a name holding a blank stands in double quotes: the
            // blanks around a name and one pair of quotes are no part of it.
            if (OLIBCStrTrimSpace(pslNames->item[i], nullptr) < 0) {
                return -1;
            }
            // An empty token (",," or an empty list) names nobody.
            if (pslNames->item[i][0] != '\0') {
                names.push_back(pslNames->item[i]);
            }
        }
        names.push_back(nullptr);
        return UserGetValidUserList(names.data(), pszOut, pcbOut, pGroupDb, pUserDb);
    } catch (const std::bad_alloc &) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
}
