/*
 * Orders two dotted version texts, giving 1, 0 or -1. Each text is split into numbers, which are
 * compared from the left until two differ. An empty text ranks below any other, and a null one
 * makes the result 0.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "novator/updt.h"

namespace {

// The parts of a dotted text; a part whose number is 0 may be a
// pre-release word, which ranks below every release.
int SplitParts(const char *szText, long *rgParts, int cMax)
{
    char szCopy[32];
    snprintf(szCopy, sizeof(szCopy), "%s", szText);
    int n = 0;
    char *pSave = nullptr;
    // strtok_r skips empty parts, so "4..2" splits like "4.2".
    for (char *szPart = strtok_r(szCopy, ".", &pSave); szPart != nullptr && n < cMax;
         szPart = strtok_r(nullptr, ".", &pSave)) {
        long value = strtol(szPart, nullptr, 10);
        // Only a whole part matches a word: "beta" becomes -20, while "beta3" stays 0.
        if (value == 0) {
            if (strcasecmp(szPart, "alpha") == 0) {
                value = -30;
            } else if (strcasecmp(szPart, "beta") == 0) {
                value = -20;
            } else if (strcasecmp(szPart, "rc") == 0) {
                value = -10;
            }
        }
        rgParts[n++] = value;
    }
    return n;
}

}  // namespace

extern "C" int UPDTCompareVersionString(const char *szA, const char *szB)
{
    if (szA == nullptr || szB == nullptr) {
        return 0;
    }
    if (szA[0] == '\0' && szB[0] != '\0') {
        return -1;
    }
    if (szA[0] != '\0' && szB[0] == '\0') {
        return 1;
    }
    long rgA[16], rgB[16];
    int nA = SplitParts(szA, rgA, 16);
    int nB = SplitParts(szB, rgB, 16);
    for (int i = 0; i < nA && i < nB; ++i) {
        if (rgA[i] != rgB[i]) {
            return rgA[i] > rgB[i] ? 1 : -1;
        }
    }
    // With all shared parts equal the longer text wins, so "4.2" ranks below "4.2.0" and even
    // below "4.2.beta".
    return nA == nB ? 0 : (nA > nB ? 1 : -1);
}
