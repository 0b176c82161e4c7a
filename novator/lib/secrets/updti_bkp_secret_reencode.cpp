/*
 * Replaces a heap-allocated secret with its re-encoded copy, made before the old one is wiped and
 * freed, so that a failure (-1) leaves the caller's secret intact.
 */
#include <stdlib.h>
#include <string.h>

#include "novator/updt.h"
#include "secrets_internal.h"

int UPDTIBkpSecretReencode(char **pszSecret)
{
    if (*pszSecret == nullptr || (*pszSecret)[0] == '\0') {
        return 1;
    }
    char *szNew = nullptr;
    char *szCopy = nullptr;
    if (UpdateEncryptPassCode(*pszSecret, static_cast<int>(strlen(*pszSecret)), &szNew) < 0 ||
        (szCopy = strdup(szNew)) == nullptr) {
        return -1;
    }
    explicit_bzero(*pszSecret, strlen(*pszSecret));
    free(*pszSecret);
    *pszSecret = szCopy;
    return 0;
}
