/*
 * Accepts names that both begin and end with "@"; a lone "@" passes.
 */
#include <string.h>

#include "orva/share.h"

extern "C" int ShareNameIsAtForm(const char *szName)
{
    if (szName == nullptr || szName[0] != '@') {
        return 0;
    }
    const char *pLast = strrchr(szName, '@');
    return pLast[1] == '\0' ? 1 : 0;
}
