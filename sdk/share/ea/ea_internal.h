#ifndef ORVA_EA_INTERNAL_H
#define ORVA_EA_INTERNAL_H

#include <stddef.h>

#define ORVA_EA_NAME_LIMIT   242
#define ORVA_EA_AD_NAME_MAX  253
#define ORVA_EA_PATH_MAX     4095  /* longest path built, NUL excluded */

extern const char *const g_rgszEAHiddenNames[];
extern const size_t g_cEAHiddenNames;
extern const char g_szEAShortenTable[];  /* 60 characters */

/* Length of szPath without one trailing "/" (a lone "/" kept). */
static inline size_t EAPathLenTrimmed(const char *szPath, size_t cb)
{
    return (cb > 1 && szPath[cb - 1] == '/') ? cb - 1 : cb;
}

#endif
