/*
 * Runs UPDTRemoveALB, which turns an ALB bond0 into an active-backup one, and returns -1 if that
 * fails.
 */
#include <syslog.h>

#include "network_internal.h"
#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/errcheck.h"

extern "C" int UpdateRemoveALB(void)
{
    int ret = 0;
    if (UPDTRemoveALB() < 0) {
        ORVA_LOG("Failed to remove ALB");
        ret = -1;
    }
    ORVA_LOG("%s, err: %d", "UpdateRemoveALB", ret);
    return ret;
}
