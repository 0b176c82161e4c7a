// Packed group records as read back from the group database.
#include <stdlib.h>
#include <string.h>

#include <string>

#include "fuzz_support.h"
#include "orva/group.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    orvafuzz::RequireRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    const std::string text(reinterpret_cast<const char *>(pData), strnlen(reinterpret_cast<const char *>(pData), cb));
    ORVAGROUP *pGroup = nullptr;
    if (ORVAGroupDBUnpack(text.c_str(), &pGroup) != 0) {
        ORVAGroupFree(pGroup);
        return 0;
    }
    // A record taken is sound: a name, members readable inside the block.
    const char *pStart = reinterpret_cast<const char *>(pGroup);
    const char *pEnd = pStart + pGroup->cbCapacity;
    if (pGroup->szName == nullptr || pGroup->szName[0] == '\0' || pGroup->szName < pStart || pGroup->szName >= pEnd) {
        abort();
    }
    for (char **pp = pGroup->rgszMembers; *pp != nullptr; pp++) {
        if (*pp < pStart || *pp >= pEnd || (*pp)[0] == '\0' || strcmp(*pp, "nobody") == 0) {
            abort();
        }
    }
    ORVAGroupFree(pGroup);
    return 0;
}
