#include "group_internal.h"
#include "../account_internal.h"

extern "C" int ORVAGroupIsValidName(const char *szName)
{
    return AccountINameIsValid(szName, 15);
}
