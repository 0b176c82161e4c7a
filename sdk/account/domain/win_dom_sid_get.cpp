/*
 * Asks wbinfo about the configured domain and has SidFromAnswer turn the captured text into the
 * SID. It needs a joined domain with Samba running; otherwise it returns 0 and leaves szSID
 * untouched.
 */
#include "domain_internal.h"
#include "orva/errcheck.h"
#include "orva/wins.h"

extern "C" int ORVAWinDomSidGet(char *szSID, size_t cbSID)
{
    ORVA_CHECK_ARG(((void *)0) != szSID, -1);
    ORVA_CHECK_ARG(0 < cbSID, -1);
    char szDomain[1024] = {0};
    int fJoined = 0;
    int fRunSamba = 0;
    if (WINIQuery1(szDomain, sizeof(szDomain), &fJoined, &fRunSamba) != 0 || fJoined == 0 || fRunSamba == 0) {
        return 0;
    }
    std::string answer;
    if (orva::domain::RunCapture({ORVA_WIN_WBINFO, "-D", szDomain}, &answer) < 0) {
        ORVA_LOG("Execute %s failed!", ORVA_WIN_WBINFO " -D");
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return -1;
    }
    return orva::domain::SidFromAnswer(answer, szSID, cbSID);
}
