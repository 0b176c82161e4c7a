/*
 * Returns the constant 0; no model or state is consulted.
 */
#include "orva/model.h"

extern "C" int ORVAModelFlashSkipCheck(void)
{
    return 0;
}
