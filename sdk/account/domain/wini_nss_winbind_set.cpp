/*
 * Switches winbind for passwd, shadow and group in turn; a failure stops the loop and leaves
 * earlier changes in place.
 */
#include <initializer_list>

#include "orva/domain.h"
#include "orva/ldap.h"

extern "C" int WININssWinbindSet(int fAdd)
{
    for (const char *szDb : {"passwd", "shadow", "group"}) {
        if (ORVALDAPNssSet(szDb, "winbind", fAdd != 0 ? 1 : 0) != 0) {
            return -1;
        }
    }
    return 0;
}
