/*
 * Looks up the temperature under attribute id 194, or -1.
 */
#include "smart_internal.h"

extern "C" int SmartTemperature194Get(const SMARTVALUES *pValues)
{
    return SmartITemperatureGet(pValues, 194);
}
