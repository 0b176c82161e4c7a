/*
 * Counts the disks whose state shares at least one bit with stateMask; a null list gives 0.
 */
#include "orva/errcheck.h"
#include "orva/raid.h"

extern "C" int ORVARaidDiskCount(const ORVARAIDDISK *pList, uint32_t stateMask)
{
    ORVA_CHECK_ARG_QUIET(pList != nullptr, 0);
    int n = 0;
    for (const ORVARAIDDISK *p = pList; p != nullptr; p = p->pNext) {
        if ((p->state & stateMask) != 0) {
            n++;
        }
    }
    return n;
}
