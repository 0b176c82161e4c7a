// Private helpers shared by the rooms of configuration steps.
#ifndef NOVATOR_LIB_COMMON_INTERNAL_H
#define NOVATOR_LIB_COMMON_INTERNAL_H

#include <sys/types.h>

// The error record's code, file and line for a "[0x%04X %s:%d]" format.
#define UPDT_ERR_ARGS OLIBCErrGet(), (OLIBCErrGetFile() != nullptr ? OLIBCErrGetFile() : ""), OLIBCErrGetLine()

// Copies the regular file szSrc (through a link at its name only with
// fFollowSrc) to szDst through the safe rewrite: root's file with the
// source's permission bits within modeMask, whatever stood at szDst (a link
// there is replaced, never written through); on any failure szDst is left
// as it was. 0, or -1 with errno of the failing call.
int UPDTICopyWhole(const char *szSrc, const char *szDst, int fFollowSrc, mode_t modeMask);

// Runs pfnChange(pArg) under the settings file's lock, taken as its other
// writers take it (exclusive, 5 s): a step's read of "/etc/orvainfo.conf" and
// its rewrites stay whole against the appliance's own writers, which run
// beside the upgrade run's configuration upgrade. Its result, or -1 (logged)
// when the lock cannot be had or given back.
int UPDTIInfoLocked(int (*pfnChange)(void *), void *pArg);

#endif
