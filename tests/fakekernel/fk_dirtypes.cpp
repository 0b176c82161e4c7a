// Listings without entry types. The appliance's own file system (statfs
// magic 0x25521814) fills no d_type: every entry reads DT_UNKNOWN and the
// caller has to stat it. A folder on a mount that answers that magic
// (FsTypeMagic, fk_smbbits.cpp) is listed the same way here, in every
// process of the root; all other listings pass unchanged.
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <sys/vfs.h>

#include "fakekernel_internal.h"

namespace {

const unsigned long kTypelessMagic = 0x25521814;

struct dirent *(*s_real_readdir)(DIR *);
struct dirent64 *(*s_real_readdir64)(DIR *);

// fstatfs goes through the stand-in's own statfs, which answers the magic a
// test chose for the folder's device.
bool Typeless(DIR *pDir)
{
    const int saved = errno;
    struct statfs st;
    const bool fTypeless = fstatfs(dirfd(pDir), &st) == 0 &&
                           (static_cast<unsigned long>(st.f_type) & 0xFFFFFFFFul) == kTypelessMagic;
    errno = saved;  // readdir's end and error are told apart by errno
    return fTypeless;
}

// The act after a listing's end (fk_after_call.cpp), on the folder's path.
void AtEnd(DIR *pDir)
{
    if (errno == 0 && FkAfterCallLaid(FK_AFTER_READDIR)) {
        char szPath[4096];
        FkAfterCall(FK_AFTER_READDIR, FkFdPath(dirfd(pDir), szPath, sizeof(szPath)), -1);
    }
}

}  // namespace

extern "C" {

struct dirent *readdir(DIR *pDir)
{
    if (s_real_readdir == nullptr) {
        s_real_readdir = reinterpret_cast<struct dirent *(*)(DIR *)>(dlsym(RTLD_NEXT, "readdir"));
    }
    struct dirent *pEnt = s_real_readdir(pDir);
    if (pEnt != nullptr && Typeless(pDir)) {
        pEnt->d_type = DT_UNKNOWN;
    } else if (pEnt == nullptr) {
        AtEnd(pDir);
    }
    return pEnt;
}

struct dirent64 *readdir64(DIR *pDir)
{
    if (s_real_readdir64 == nullptr) {
        s_real_readdir64 = reinterpret_cast<struct dirent64 *(*)(DIR *)>(dlsym(RTLD_NEXT, "readdir64"));
    }
    struct dirent64 *pEnt = s_real_readdir64(pDir);
    if (pEnt != nullptr && Typeless(pDir)) {
        pEnt->d_type = DT_UNKNOWN;
    } else if (pEnt == nullptr) {
        AtEnd(pDir);
    }
    return pEnt;
}

}  // extern "C"
