/*
 * Stores a name record for each usable line of an open list: the text before the last colon is the
 * name, and a fixed tail completes the value. UserIListBuild runs UserIListBuildAs with kind 0,
 * which turns the kind check off. The result counts successful stores, not distinct names.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "orva/errcheck.h"
#include "user_internal.h"

int UserIListBuild(OLIBBDB *pName, FILE *fp)
{
    return UserIListBuildAs(pName, fp, ":x:-1:-1:::", 0, OLIB_BDB_KEY_NAME_SIZE);
}

int UserIListBuildAs(OLIBBDB *pName, FILE *fp, const char *szValueTail, uint32_t kind, int cbKeyMax)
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
        // A name of another kind would replace a local account of that name.
        if (kind != 0 && UserINameKind(name.c_str()) != kind) {
            ORVA_LOG("skip [%s]: not a name of its list", name.c_str());
            continue;
        }
        char szKey[OLIB_BDB_KEY_NAME_SIZE];
        int cbKey = UserIKeyOfName(name.c_str(), szKey);
        if (cbKey > cbKeyMax) {
            // Setting this error sends an overlong key into the skip below instead of ending the
            // build.
            ORVA_ERR_SET(ORVA_ERR_BUFFER_SIZE);
            cbKey = -1;
        }
        if (cbKey < 0) {
            ORVA_LOG("OLIBCUnicodeUTF8StrUpper failed [%s]", name.c_str());
            // A name too long for a key is left out; the rest of the list
            // is still taken.
            if (OLIBCErrGet() == ORVA_ERR_BUFFER_SIZE) {
                continue;
            }
            return -1;
        }
        // "bob" with the tail ":x:-1:-1:::" becomes "bob:x:-1:-1:::", which has the seven fields
        // UserDBPasswdUnpack expects.
        const std::string value = name + szValueTail;
        if (OLIBCBdbSet(pName, szKey, static_cast<size_t>(cbKey), value.c_str(), value.size() + 1) != 0) {
            ORVA_LOG("OLIBCBdbSet() failed! orvaerr=0x%04X", OLIBCErrGet());
            return -1;
        }
        nStored++;
    }
    return nStored;
}
