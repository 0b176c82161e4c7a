#include <stdlib.h>

#include "user_internal.h"

extern "C" void ORVAUserDBClose(ORVAUSERDB *pDb)
{
    if (pDb == nullptr) {
        return;
    }
    for (const UserDBFile &file : g_rgUserDBFiles) {
        OLIBBDB *&pSlot = pDb->*file.pSlot;
        if (pSlot != nullptr) {
            // A failed close is logged and recorded by the wrapper.
            OLIBCBdbClose(pSlot);
            pSlot = nullptr;
        }
    }
    free(pDb);
}
