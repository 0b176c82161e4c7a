// The bonding driver's files. This kernel has no bonding driver, so
// "/sys/class/net/<bond>/bonding/..." and "/proc/net/bonding/..." are served
// from the fixtures a test lays at the same path below "/.sandbox/fkbond":
// open, fopen, access and stat of such a path are redirected there. Where no
// fixture is laid the answer is ENOENT, as from a kernel without the driver.
// The routing table "/proc/net/route" is served the same way, but only while
// a test has laid one (a bind mount cannot stand over a file of
// "/proc/net": the kernel drops it at the next lookup).
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "fakekernel_internal.h"

#define FK_BOND_ROOT "/.sandbox/fkbond"

namespace {

// "<prefix>" alone or followed by "/...".
bool IsUnder(const char *szPath, const char *szPrefix, size_t cchPrefix)
{
    return strncmp(szPath, szPrefix, cchPrefix) == 0 && (szPath[cchPrefix] == '\0' || szPath[cchPrefix] == '/');
}

bool IsBondPath(const char *szPath)
{
    static const char kProc[] = "/proc/net/bonding";
    static const char kSys[] = "/sys/class/net/";
    if (IsUnder(szPath, kProc, sizeof(kProc) - 1)) {
        return true;
    }
    if (strncmp(szPath, kSys, sizeof(kSys) - 1) != 0) {
        return false;
    }
    const char *pName = szPath + sizeof(kSys) - 1;
    const char *pSlash = strchr(pName, '/');
    return pSlash != nullptr && pSlash != pName && IsUnder(pSlash, "/bonding", 8);
}

bool IsLaidRouteTable(const char *szPath)
{
    return strcmp(szPath, "/proc/net/route") == 0 &&
           FkRealSyscall(SYS_faccessat, AT_FDCWD, reinterpret_cast<long>(FK_BOND_ROOT "/proc/net/route"), F_OK, 0, 0,
                         0) == 0;
}

int (*s_access)(const char *, int);
int (*s_faccessat)(int, const char *, int, int);

}  // namespace

const char *FkBondPath(const char *szPath)
{
    // One buffer per thread: a redirected path is used at once by the call
    // that asked for it.
    static __thread char s_szPath[PATH_MAX];
    if (szPath == nullptr || szPath[0] != '/' || !(IsBondPath(szPath) || IsLaidRouteTable(szPath)) ||
        strlen(szPath) + sizeof(FK_BOND_ROOT) > sizeof(s_szPath)) {
        return szPath;
    }
    strcpy(s_szPath, FK_BOND_ROOT);
    strcat(s_szPath, szPath);
    return s_szPath;
}

extern "C" {

int access(const char *szPath, int mode)
{
    return FkNext(s_access, "access")(FkBondPath(szPath), mode);
}

int faccessat(int dirfd, const char *szPath, int mode, int flags)
{
    return FkNext(s_faccessat, "faccessat")(dirfd, FkBondPath(szPath), mode, flags);
}

// The stat family is served by fk_smbbits.cpp, which redirects through
// FkBondPath too (one definition per symbol in the stand-in kernel).

}  // extern "C"
