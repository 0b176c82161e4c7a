#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "core_internal.h"
#include "orva/ownfile.h"

namespace {

// The entry-by-entry visit on the library's tree walk: a folder is visited
// when entered (the walk holds it then), anything else when listed.
int Visit(void *pCtx, OLIBWALKENTRY *pEnt)
{
    const UPDTIWALKFN &fnVisit = *static_cast<const UPDTIWALKFN *>(pCtx);
    switch (pEnt->kind) {
    case OLIB_WALK_ENTRY: {
        // Each entry is looked at as it is now, whatever the listing said.
        struct stat st;
        if (fstatat(pEnt->fdDir, pEnt->szName, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            return OLIB_WALK_SKIP;  // gone meanwhile
        }
        if (S_ISDIR(st.st_mode)) {
            return OLIB_WALK_ON;  // visited once entered (a link by then is passed over)
        }
        return fnVisit(pEnt->fdDir, pEnt->szName, -1, st) == UPDTI_WALK_STOP ? OLIB_WALK_STOP : OLIB_WALK_ON;
    }
    case OLIB_WALK_PRE: {
        if (pEnt->depth == 0) {
            return OLIB_WALK_ON;
        }
        const UPDTIWALKNEXT next = fnVisit(pEnt->fdDir, pEnt->szName, pEnt->fdSelf, *pEnt->pst);
        return next == UPDTI_WALK_STOP ? OLIB_WALK_STOP : next == UPDTI_WALK_SKIP ? OLIB_WALK_SKIP : OLIB_WALK_ON;
    }
    case OLIB_WALK_FAIL:
        // Gone, or no folder any more (swapped for a link meanwhile): passed
        // over; a folder that could not be read counts.
        return pEnt->type == DT_UNKNOWN || pEnt->err == ENOENT || pEnt->err == ELOOP || pEnt->err == ENOTDIR
                   ? OLIB_WALK_SKIP
                   : OLIB_WALK_ON;
    default:
        return OLIB_WALK_ON;
    }
}

}  // namespace

int UPDTIWalkTree(int fdDir, const UPDTIWALKFN &fnVisit)
{
    return OLIBCFileWalkTree(fdDir, Visit, const_cast<UPDTIWALKFN *>(&fnVisit));
}
