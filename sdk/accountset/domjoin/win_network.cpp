/*
 * Asks the network service to start or stop and requires bit 0x4 in a result other than -1, which
 * itself has that bit set.
 */
#include "orva/domain.h"
#include "orva/domain_join.h"
#include "orva/service.h"

extern "C" int OrvaWinNetwork(int fStart)
{
    const int result = OLIBNetService(0x4, fStart == 1 ? 2 : 1, nullptr);
    return result != -1 && (result & 0x4) != 0 ? 1 : -1;
}
