#include <sys/ipc.h>
#include <sys/sem.h>

#include "orva/errcheck.h"
#include "space_internal.h"

extern "C" void ORVASpaceUnlock(int semid)
{
    if (semid < 0) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return;
    }
    // With the undo flag too, so that it cancels the lock's undo entry.
    struct sembuf op = {0, 1, SEM_UNDO};
    if (semop(semid, &op, 1) != 0) {
        ORVA_LOG("semop fail semid %d errno = %m\n", semid);
    }
}
