/* System information: byte order and database alignment of a system image,
 * the platform of a model, the patch-file names, the memory figures. */
#ifndef ORVA_SYSTEM_H
#define ORVA_SYSTEM_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Byte orders. */
#define ORVA_SYSTEM_BIG_ENDIAN     1
#define ORVA_SYSTEM_LITTLE_ENDIAN  2

/* The running kernel's memory figures, in kilobytes. */
typedef struct {
    uint32_t uMemTotal;
    uint32_t uMemFree;
    uint32_t uBuffers;
    uint32_t uCached;
} ORVAMEMINFO;

/* The byte order of the system image under szRoot (its ".system_info/endian"
 * file), else of the platform szPlatform; with neither, of the running
 * system. 1 or 2, or -1. */
int ORVASystemEndianGet(const char *szRoot, const char *szPlatform);
/* The database's maximum alignment in bytes of the image under szRoot (its
 * ".system_info/pgsql_alignment" file), else of the platform (8 or 4); with
 * neither, of the running database. -1 when no source answers. */
int ORVASystemMaxAlignGet(const char *szRoot, const char *szPlatform);
/* The platform, the middle "_" field of the `unique` key of settings file
 * szFile, into szPlatform (cut to cbPlatform). 0 or -1. */
int ORVASystemPlatformGet(const char *szFile, char *szPlatform, int cbPlatform);
/* The names of a system patch, four 64-byte NUL-padded fields ("zImage",
 * "rd.bin", "novator", "VERSION"), copied into pbBuf up to cbBuf bytes;
 * *pnFiles is set to 4. 0 or -1. */
int ORVASystemPatchFileGet(char *pbBuf, size_t cbBuf, int *pnFiles);
/* Fills the figures found on the first four lines of "/proc/meminfo"; a
 * figure not found there keeps the caller's value. 0 or -1. */
int ORVASystemMemInfoGet(ORVAMEMINFO *pMemInfo);

#ifdef __cplusplus
}
#endif

#endif
