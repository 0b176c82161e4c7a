#include "orva/share.h"
#include "orva/account_db.h"

extern "C" int BlOLIBIsShareName(const char *szName)
{
    // The account name rule with 32 characters: text that is not UTF-8 can
    // be neither upper-cased into a key nor shown, so it is no name.
    return AccountINameIsValid(szName, 32);
}
