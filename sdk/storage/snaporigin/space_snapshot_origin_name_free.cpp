/*
 * Releases strings that the name getter allocated with asprintf; null is accepted.
 */
#include <stdlib.h>

#include "snaporigin_internal.h"

extern "C" void ORVASpaceSnapshotOriginNameFree(char *szName)
{
    free(szName);
}
