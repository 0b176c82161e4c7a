/*
 * Data for the choice of fan table: each row pairs a platform with its models. The counts come
 * from sizeof, so a model added to an array needs no other edit.
 */
#include "external_fan_model_table.h"

namespace {

const char *const kModels88f6281[] = {"m6281a", "m6281b", "m6281c"};
const char *const kModelsPpc853x[] = {"m853xa", "m853xb", "m853xc", "m853xd"};

}  // namespace

const ORVAFanOlderModels g_rgFanOlderModels[] = {
    {"88f6281", kModels88f6281, sizeof(kModels88f6281) / sizeof(kModels88f6281[0])},
    {"ppc853x", kModelsPpc853x, sizeof(kModelsPpc853x) / sizeof(kModelsPpc853x[0])},
};

const size_t g_nFanOlderModels = sizeof(g_rgFanOlderModels) / sizeof(g_rgFanOlderModels[0]);
