/*
 * Releases a user record as one heap block; null is allowed.
 */
#include <stdlib.h>

#include "orva/user.h"

extern "C" void ORVAUserFree(ORVAUSER *pUser)
{
    free(pUser);
}
