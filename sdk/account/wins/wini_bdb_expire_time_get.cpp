#include "orva/errcheck.h"
#include "orva/wins.h"

extern "C" int WINIBdbExpireTimeGet(OLIBBDB *pDb, void **ppValue)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != pDb && ((void *)0) != ppValue, -1);
    size_t cbValue = 0;
    if (OLIBCBdbGet(pDb, "#ORVA@EXPIRE@TIME", 17, ppValue, &cbValue) != 0) {
        return -1;
    }
    // Callers read a 32-bit time from the buffer: a shorter value would be
    // read past its end.
    if (cbValue != 4) {
        ORVA_ERR_SET(ORVA_ERR_READ);
        return -1;
    }
    return 0;
}
