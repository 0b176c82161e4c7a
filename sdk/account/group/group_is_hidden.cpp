/*
 * Hides local groups with gids up to 65535 from the lists, except "users", "administrators" in any
 * case, and gid 102.
 */
#include <string.h>
#include <strings.h>

#include "group_lookup_internal.h"

int GroupIIsHidden(const char *szName, uint32_t gid, uint32_t kind)
{
    if (kind != ORVA_ACCOUNT_KIND_LOCAL || gid == UINT32_MAX || gid > GROUP_GID_SYSTEM_MAX) {
        return 0;
    }
    if (strcmp(szName, "users") == 0 || strcasecmp(szName, "administrators") == 0 || gid == GROUP_GID_EXEMPT) {
        return 0;
    }
    return 1;
}
