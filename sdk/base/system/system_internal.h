#ifndef ORVA_SYSTEM_INTERNAL_H
#define ORVA_SYSTEM_INTERNAL_H

#include <stddef.h>

#include "orva/system.h"

/* Platforms whose name begins with one of these; each list ends with NULL. */
extern const char *const g_rgszSystemBigEndianPlatforms[];
extern const char *const g_rgszSystemAlign8Platforms[];
/* 1 when szPlatform begins with an entry of rgszList. */
int ORVASystemIPlatformIn(const char *szPlatform, const char *const rgszList[]);

/* The names of a system patch: 4 fields of 64 bytes. */
extern const char g_rgszSystemPatchFiles[4][64];

/* Outcomes of ORVASystemIFirstLine. */
enum {
    ORVA_SYSTEM_LINE_OK = 0,
    ORVA_SYSTEM_LINE_MISSING,  /* no such file */
    ORVA_SYSTEM_LINE_OPEN,     /* another open failure (errno kept) */
    ORVA_SYSTEM_LINE_EMPTY,    /* nothing to read */
};
/* The first line of szPath (up to cbLine - 1 characters), cut at its line
 * feed, into szLine. */
int ORVASystemIFirstLine(const char *szPath, char *szLine, size_t cbLine);

#endif
