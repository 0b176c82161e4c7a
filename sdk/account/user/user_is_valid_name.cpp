#include <string.h>

#include "user_internal.h"
#include "../account_internal.h"

extern "C" int ORVAUserIsValidName(const char *szName)
{
    // "." and ".." would name the homes folder or its parent in the paths
    // built from a user name.
    if (szName != nullptr && (strcmp(szName, ".") == 0 || strcmp(szName, "..") == 0)) {
        return 0;
    }
    return AccountINameIsValid(szName, 64);
}
