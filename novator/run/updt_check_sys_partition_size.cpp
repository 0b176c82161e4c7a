/*
 * Refuses a patch whose extracted size does not fit the system partition, and leaves a message for
 * the user. A partition whose size cannot be read counts as too small, so it gives the same
 * message.
 */
#include <syslog.h>

#include "novator/updt.h"
#include "orva/errcheck.h"

extern "C" int UPDTCheckSysPartitionSize(const PATCHVERSION *pPatch)
{
    if (pPatch == nullptr) {
        ORVA_LOG("bad parameters");
        return -1;
    }
    if (UPDTIsSysPartitionEnough(pPatch->extractsize) == 0) {
        UPDTSetMessage(UPDT_MESSAGE_KEY, "System volume is insufficient to extract upgrade patch, please backup all "
                                         "files and restore to factory default.");
        return -1;
    }
    return 0;
}
