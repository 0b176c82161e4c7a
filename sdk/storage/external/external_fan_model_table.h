// The models whose platform has both fan tables and that use the older one.
#ifndef ORVA_EXTERNAL_FAN_MODEL_TABLE_H
#define ORVA_EXTERNAL_FAN_MODEL_TABLE_H

#include <stddef.h>

struct ORVAFanOlderModels {
    const char *szPlatform;        // the second part of `unique`
    const char *const *rgszModels; // the third part of `unique`
    size_t nModels;
};

extern const ORVAFanOlderModels g_rgFanOlderModels[];
extern const size_t g_nFanOlderModels;

#endif
