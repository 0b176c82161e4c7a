/*
 * Closes each open handle of a group database set, clears its slot and frees the set; null is
 * accepted.
 */
#include <stdlib.h>

#include "group_internal.h"

extern "C" void ORVAGroupDBClose(ORVAGROUPDB *pDb)
{
    if (pDb == nullptr) {
        return;
    }
    for (const GroupDBFile &file : g_rgGroupDBFiles) {
        if (pDb->*file.pSlot != nullptr) {
            OLIBCBdbClose(pDb->*file.pSlot);
            pDb->*file.pSlot = nullptr;
        }
    }
    free(pDb);
}
