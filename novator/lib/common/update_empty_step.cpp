#include "novator/steps.h"
#include "novator/updt.h"

// Holds the place of a change that needs no conversion.
extern "C" int UpdateEmptyStep(void)
{
    return 0;
}
