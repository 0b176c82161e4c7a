/*
 * Constant tables for the hidden-name check and for name shortening.
 */
#include "ea_internal.h"

const char *const g_rgszEAHiddenNames[] = {"@eaDir", "@tmp", ".OrvatechWorkingDirectory"};
const size_t g_cEAHiddenNames = sizeof(g_rgszEAHiddenNames) / sizeof(g_rgszEAHiddenNames[0]);
// Reordering these characters changes the names that long ones are shortened to.
const char g_szEAShortenTable[] = "1234567890abcdefghijklmnopqrstuvwxyz-_=+';[]{}~`.!@#$%^&*() ";
static_assert(sizeof(g_szEAShortenTable) == 61, "the shortening table has 60 characters");

