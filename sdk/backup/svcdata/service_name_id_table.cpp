/*
 * Gives each listed service name the number that ORVAServiceShareSet finds by exact,
 * case-sensitive comparison.
 */
#include "service_vol_internal.h"

namespace orva::svcvol {

const ServiceNameId g_rgServiceNameIdTable[] = {
    {"web", 1},   {"photo", 2}, {"NetBackup", 3},    {"download", 4}, {"video", 5}, {"music", 6},
    {"mysql", 7}, {"printer", 8}, {"surveillance", 9}, {"homes", 10},   {"pgsql", 11}, {"", 12},
};

}  // namespace orva::svcvol
