#include <string.h>

#include "group_internal.h"
#include "../account_internal.h"

extern "C" int ORVAGroupIsValidName(const char *szName)
{
    // As for user names: "." and ".." would name a folder or its parent in
    // the paths built from a group name.
    if (szName != nullptr && (strcmp(szName, ".") == 0 || strcmp(szName, "..") == 0)) {
        return 0;
    }
    return AccountINameIsValid(szName, 15);
}
