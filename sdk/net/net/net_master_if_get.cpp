#include "orva/network.h"

// No interface of this system has a parent (bond or bridge master) for the
// MTU setters to act on instead.
extern "C" int ORVANetMasterIfGet(const char *, char *)
{
    return 0;
}
