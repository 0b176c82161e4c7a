#ifndef ORVA_EA_INTERNAL_H
#define ORVA_EA_INTERNAL_H

#include <stddef.h>
#include <string.h>
#include <unistd.h>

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

/* Opens the folder that holds the last component of szPath ("." when there
 * is no "/"), never following a link in the folder's own place; *pszName
 * gets that component. A descriptor, or -1 with errno. */
int EAIOpenParentDir(const char *szPath, const char **pszName);

/* The Mac attributes of the resource stream open on fd: hidden (AFP bit
 * 0x0001 or Finder flag 0x4000) and read-only (AFP bit 0x0020). 0, or -1
 * with the error record set (0x0A00: short header, wrong version or no
 * Finder or AFP descriptor). */
int EAIMacAttrRead(int fd, int *pfHidden, int *pfReadOnly);

/* Set while ORVAEARemoveKeepResource runs: the flat step keeps the
 * resource stream. */
extern int g_fEAKeepResource;

/* ORVAEACheckADFile of side file szName in the folder open on fdDir. */
int EAICheckADFile(int fdDir, const char *szName);

/* The last component of szPath. */
static inline const char *EAILast(const char *szPath)
{
    const char *pSlash = strrchr(szPath, '/');
    return pSlash == nullptr ? szPath : pSlash + 1;
}

/* A descriptor closed at the end of its scope. */
struct EAFd {
    int fd = -1;
    EAFd() = default;
    explicit EAFd(int f) : fd(f) {}
    EAFd(const EAFd &) = delete;
    EAFd &operator=(const EAFd &) = delete;
    ~EAFd()
    {
        if (fd >= 0) {
            close(fd);
        }
    }
    void Reset(int f)
    {
        if (fd >= 0) {
            close(fd);
        }
        fd = f;
    }
};

/* Path buffers of these functions. */
#define ORVA_EA_PATH_BUF 4096

#endif
