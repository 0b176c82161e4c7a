/*
 * Asks ORVAServicePPPoEStatusGet for the status, passing 1 as its argument.
 */
#include "orva/service.h"

extern "C" int ORVAServicePPPoECheck(void)
{
    return ORVAServicePPPoEStatusGet(1);
}
