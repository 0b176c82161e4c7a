#include <stddef.h>

#include "novator/updt.h"
#include "secrets_internal.h"

// The output must keep two bytes free behind the text: the caller cleared
// it, so the last of them is the terminator.
extern "C" int UPDTBkpSharesToFolders(const char *szShares, char *szFolders, int cbFolders)
{
    if (szShares == nullptr || szFolders == nullptr || cbFolders < 2) {
        return -1;
    }
    if (szShares[0] == '\0') {
        return 0;
    }
    int used = 0;
    auto put = [&](const char *szText, int cch) {
        if (cbFolders - (used + cch) < 2) {
            return false;
        }
        for (int i = 0; i < cch; ++i) {
            szFolders[used++] = szText[i];
        }
        return true;
    };
    if (!put("/", 1)) {
        return -1;
    }
    for (const char *p = szShares; *p != '\0'; ++p) {
        if (*p == ',' ? !put(":/", 2) : !put(p, 1)) {
            return -1;
        }
    }
    return 0;
}
