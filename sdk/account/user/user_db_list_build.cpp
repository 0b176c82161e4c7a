#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "orva/errcheck.h"
#include "user_internal.h"

int UserIListBuild(OLIBBDB *pName, FILE *fp)
{
    int nStored = 0;
    char *szLine = nullptr;
    size_t cbLine = 0;
    orva::ScopeExit done([&] { free(szLine); });
    while (getline(&szLine, &cbLine, fp) >= 0) {
        const char *pColon = strrchr(szLine, ':');
        if (pColon == nullptr) {
            continue;
        }
        const std::string name(szLine, static_cast<size_t>(pColon - szLine));
        char szKey[OLIB_BDB_KEY_NAME_SIZE];
        const int cbKey = UserIKeyOfName(name.c_str(), szKey);
        if (cbKey < 0) {
            ORVA_LOG("OLIBCUnicodeUTF8StrUpper failed [%s]", name.c_str());
            // A name too long for a key is left out; the rest of the list
            // is still taken.
            if (OLIBCErrGet() == ORVA_ERR_BUFFER_SIZE) {
                continue;
            }
            return -1;
        }
        const std::string value = name + ":x:-1:-1:::";
        if (OLIBCBdbSet(pName, szKey, static_cast<size_t>(cbKey), value.c_str(), value.size() + 1) != 0) {
            ORVA_LOG("OLIBCBdbSet() failed! orvaerr=0x%04X", OLIBCErrGet());
            return -1;
        }
        nStored++;
    }
    return nStored;
}
