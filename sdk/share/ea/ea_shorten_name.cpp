/*
 * Cuts a path's last component in place to ORVA_EA_NAME_LIMIT bytes when it is longer, with one
 * checksum character before the kept extension.
 */
#include <string.h>

#include "ea_internal.h"
#include "orva/ea.h"

extern "C" void EAShortenName(char *szPath)
{
    if (szPath == nullptr) {
        return;
    }
    char *szName = strrchr(szPath, '/');
    szName = szName == nullptr ? szPath : szName + 1;
    size_t n = strlen(szName);
    if (n <= ORVA_EA_NAME_LIMIT) {
        return;
    }
    unsigned long sum = 0;
    for (size_t i = ORVA_EA_NAME_LIMIT - 1; i < n; ++i) {
        sum += (unsigned char)szName[i];
    }
    // A tail sum of 125 gives index 5, the character '6'.
    char c = g_szEAShortenTable[sum % 60];
    char szExt[8] = "";
    size_t k = 0;
    // Only a dot within the last 6 bytes starts an extension: ".jpeg" gives k 5.
    for (size_t i = n; i > n - 6; --i) {
        if (szName[i - 1] == '.') {
            k = n - (i - 1);
            memcpy(szExt, szName + i - 1, k);
            break;
        }
    }
    size_t cbKeep = ORVA_EA_NAME_LIMIT - 1 - k;
    szName[cbKeep] = c;
    memcpy(szName + cbKeep + 1, szExt, k);
    szName[ORVA_EA_NAME_LIMIT] = '\0';
}
