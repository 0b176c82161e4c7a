#include <string.h>

#include "orva/errcheck.h"
#include "orva/raid.h"

// The kernel of this unit has no rebuild-progress request: the hook answers
// "not rebuilding" for every array.
extern "C" int ORVARaidRebuildStatusGet(int fd, ORVARAIDREBUILD *pRebuild)
{
    ORVA_CHECK_ARG_QUIET(fd >= 0 && pRebuild != nullptr, -1);
    memset(pRebuild, 0, sizeof(*pRebuild));
    return 0;
}
