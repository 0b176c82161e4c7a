/*
 * Turns a new block into a time text, an event record and a user notification. ORVAAutoBlockIPAdd
 * makes the time text once and passes it to the other two, so record and notice show the same
 * time. The record is made before the list is committed and reports its failure, while the notice
 * follows once the list is released and returns nothing.
 */
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "autoblock_internal.h"
#include "orva/errcheck.h"
#include "orva/hash.h"
#include "orva/log.h"
#include "orva/log_user.h"
#include "orva/network.h"
#include "orva/notify.h"
#include "orva/string.h"

namespace orva::autoblock {

void TimeText(uint32_t uTime, char szTime[64])
{
    char szCtime[64] = "";
    snprintf(szTime, 64, "00:00:00");
    const time_t t = static_cast<time_t>(uTime);
    // ctime_r ends its text with a newline, which the trim removes. On failure the fallback is
    // written again over whatever the trim left.
    if (ctime_r(&t, szCtime) == nullptr || OLIBCStrTrimSpace(szCtime, szTime) < 0) {
        ORVA_LOG("OLIBCStrTrimSpace() failed! szInput[%s], orvaerr=[0x%04X]", szCtime, OLIBCErrGet());
        snprintf(szTime, 64, "00:00:00");
    }
}

int RecordBlock(const char *szIp, const char *szTime)
{
    return ORVALogSet1(1, 2, 0x12A00003, szIp, szTime, "", "") < 0 ? -1 : 0;
}

void SendNotify(const char *szIp, const char *szTime, const ORVAAUTOBLOCKCONF *pConf)
{
    char szHost[64] = "";
    if (ORVALnxGetHostname(szHost) < 0) {
        ORVA_ERR_SET(ORVA_ERR_NET_HOSTNAME);
        return;
    }
    char szAttempts[16], szAttemptMin[16];
    snprintf(szAttempts, sizeof(szAttempts), "%d", pConf->nAttempts);
    snprintf(szAttemptMin, sizeof(szAttemptMin), "%d", pConf->nAttemptMin);
    OLIBSZHASH *pshVars = OLIBCSzHashAlloc(512);
    // Captured by reference: the set calls take the pointer's address and can replace the table.
    orva::ScopeExit freeVars([&] { OLIBCSzHashFree(pshVars); });
    if (pshVars == nullptr || OLIBCSzHashSetValue(&pshVars, "%HOSTNAME%", szHost) < 0 ||
        OLIBCSzHashSetValue(&pshVars, "%AUTOBLOCK_TIME%", szTime) < 0 ||
        OLIBCSzHashSetValue(&pshVars, "%CLIENT_IP%", szIp) < 0 ||
        OLIBCSzHashSetValue(&pshVars, "%AUTOBLOCK_ATTEMPTS%", szAttempts) < 0 ||
        OLIBCSzHashSetValue(&pshVars, "%AUTOBLOCK_ATTEMPT_MIN%", szAttemptMin) < 0) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return;
    }
    ORVA_LOG("Before ORVASysNotifySendNotifiction");
    (void)ORVASysNotifySendNotifiction("AutoBlockAdd", &pshVars);
}

}  // namespace orva::autoblock
