/*
 * Looks up the temperature under attribute id 190, or -1.
 */
#include "smart_internal.h"

extern "C" int SmartTemperature190Get(const SMARTVALUES *pValues)
{
    return SmartITemperatureGet(pValues, 190);
}
