/*
 * Derives a token from a seed text by repeated MD5 hashing. The first hex digit of the seed's
 * digest sets how many rounds run; each round hashes the current text, appends that digest and
 * hashes the pair to get the next text. The last text is the token, and szToken is written only
 * after the final round has succeeded.
 */
#include <stdio.h>
#include <string.h>

#include "orva/errcheck.h"
#include "orva/notify.h"

extern "C" int ORVAVkrtokenGenerateToken(const char *szSeed, char *szToken, int cbToken)
{
    if (szSeed == nullptr || szToken == nullptr || cbToken < 1) {
        syslog(LOG_ERR, "Parameter error");
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    char szDigest[33];
    if (GetMd5String(szSeed, szDigest, sizeof(szDigest)) != 0) {
        syslog(LOG_ERR, "Failed to get md5 string from \"%s\".", szSeed);
        return -1;
    }
    const char c = szDigest[0];
    // Digit '0' gives 1 round, 'a' gives 11 and 'f' gives 16, so at least one round runs.
    const int rounds = 1 + (c <= '9' ? c - '0' : c - 'a' + 10);

    char szCurrent[33];
    snprintf(szCurrent, sizeof(szCurrent), "%s", szSeed);
    // Room for two texts of 32 characters and the NUL.
    char szJoined[65];
    for (int i = 0; i < rounds; i++) {
        // The texts of the rounds lead to the token: never logged.
        if (GetMd5String(szCurrent, szDigest, sizeof(szDigest)) != 0) {
            syslog(LOG_ERR, "Failed to get md5 string from \"%s\".", "(token round)");
            return -1;
        }
        snprintf(szJoined, sizeof(szJoined), "%s%s", szCurrent, szDigest);
        if (GetMd5String(szJoined, szCurrent, sizeof(szCurrent)) != 0) {
            syslog(LOG_ERR, "Failed to get md5 string from \"%s\".", "(token round)");
            return -1;
        }
    }
    snprintf(szToken, static_cast<size_t>(cbToken), "%s", szCurrent);
    explicit_bzero(szCurrent, sizeof(szCurrent));
    explicit_bzero(szJoined, sizeof(szJoined));
    explicit_bzero(szDigest, sizeof(szDigest));
    return 0;
}
