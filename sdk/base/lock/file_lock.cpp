#include <errno.h>
#include <sys/file.h>
#include <time.h>

#include "lock_internal.h"
#include "orva/errcheck.h"

namespace {

enum AttemptResult { ATTEMPT_GRANTED, ATTEMPT_RETRY, ATTEMPT_REFUSED };

// One walk of the table. Whatever this walk counted or opened is given back
// unless every wanted lock was had.
AttemptResult LockAttempt(uint32_t uWanted, int op)
{
    uint32_t uGranted = 0;
    for (OLIBLOCKENTRY *pEntry = g_rgLockTable; pEntry->uBit != 0; pEntry++) {
        if ((pEntry->uBit & uWanted) == 0) {
            continue;
        }
        if (pEntry->pFile != nullptr) {
            // The process holds it already; flock would not make a shared
            // lock exclusive without first dropping it, so such a request
            // can never be granted here.
            if ((pEntry->op & LOCK_SH) != 0 && (op & LOCK_EX) != 0) {
                OLIBCFileUnlock(uGranted);
                return ATTEMPT_REFUSED;
            }
            pEntry->nCount++;
            uGranted |= pEntry->uBit;
            continue;
        }
        FILE *pFile = fopen(pEntry->szPath, "re");
        if (pFile == nullptr) {
            continue;
        }
        if (flock(fileno(pFile), op) != 0) {
            fclose(pFile);
            OLIBCFileUnlock(uGranted);
            return ATTEMPT_RETRY;
        }
        pEntry->pFile = pFile;
        pEntry->nCount = 1;
        pEntry->op = op;
        uGranted |= pEntry->uBit;
    }
    if (uGranted == uWanted) {
        return ATTEMPT_GRANTED;
    }
    OLIBCFileUnlock(uGranted);
    return ATTEMPT_RETRY;
}

}  // namespace

extern "C" int OLIBCFileLock(uint32_t uMask, int secTimeout)
{
    const int op = static_cast<int>(uMask & ORVA_LOCK_OP_MASK);
    const uint32_t uWanted = uMask & ~ORVA_LOCK_OP_MASK;
    // An unlock or an empty operation would report locks as taken that are not.
    ORVA_CHECK_ARG(0 == uWanted || 1 == op || 2 == op || 5 == op || 6 == op, -1);
    if (OLIBCFileLockCheckDir() != 0) {
        return -1;
    }

    // The clock counts 10 ms steps; every retry is 50 ms later.
    const long long llLimit = static_cast<long long>(secTimeout) * 100;
    for (long long llClock = 0; secTimeout == -1 || llClock <= llLimit; llClock += 5) {
        switch (LockAttempt(uWanted, op)) {
        case ATTEMPT_GRANTED:
            return 0;
        case ATTEMPT_REFUSED:
            ORVA_ERR_SET(ORVA_ERR_LOCK);
            return -1;
        case ATTEMPT_RETRY:
            break;
        }
        if (secTimeout != -1 && llClock + 5 > llLimit) {
            break;  // no attempt is left to wait for
        }
        struct timespec ts = {0, 50 * 1000 * 1000};
        while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
        }
    }
    ORVA_ERR_SET(ORVA_ERR_LOCK);
    return -1;
}
