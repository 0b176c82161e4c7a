/*
 * Enumerates spaces by a type bit mask alone, through ORVASpaceInfoEnum.
 */
#include "space_internal.h"

extern "C" int ORVASpaceInfoEnumByType(uint32_t types, ORVASPACEINFO **ppList)
{
    ORVASPACEFILTER filter = {};
    filter.pTypes = &types;
    return ORVASpaceInfoEnum(&filter, ppList);
}
