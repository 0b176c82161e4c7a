// Private helpers shared by the run's stages and the configuration steps.
#ifndef NOVATOR_CORE_INTERNAL_H
#define NOVATOR_CORE_INTERNAL_H

#include <sys/stat.h>

#include <functional>

// What a visit of UPDTIWalkTree asks for next.
enum UPDTIWALKNEXT { UPDTI_WALK_ON, UPDTI_WALK_SKIP, UPDTI_WALK_STOP };

// One entry of the walk: its folder's descriptor and name there; for a
// folder its own descriptor (opened without following a link), else -1;
// its status (of that descriptor, or taken without following a link).
typedef std::function<UPDTIWALKNEXT(int fdParent, const char *szName, int fdSelf, const struct stat &st)>
    UPDTIWALKFN;

// Visits every entry below the folder open at fdDir, a folder before its
// entries (UPDTI_WALK_SKIP: not its entries), never through a link: a
// folder is opened relative to its parent's descriptor with O_NOFOLLOW, so
// one swapped for a link meanwhile is passed over, not followed. Folders
// that vanish or turn into something else meanwhile are passed over too.
// 0, or -1 with errno when a folder could not be read (the walk goes on
// and visits the rest) or a visit asked to stop.
int UPDTIWalkTree(int fdDir, const UPDTIWALKFN &fnVisit);

#endif
