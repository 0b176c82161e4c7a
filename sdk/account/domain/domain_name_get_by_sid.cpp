/*
 * Turns a SID into a name by running wbinfo -s and parsing its answer.
 */
#include "domain_internal.h"
#include "orva/errcheck.h"

extern "C" int ORVADomainNameGetBySid(const char *szSid, char *szName, size_t cbName)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != szSid && ((void *)0) != szName && 0 < cbName, -1);
    std::string answer;
    // Only a negative result stops here; after a nonzero exit status the parser still judges the
    // output.
    if (orva::domain::RunCapture({ORVA_WIN_WBINFO, "-s", szSid}, &answer) < 0) {
        ORVA_LOG("%s fail.", ORVA_WIN_WBINFO " -s");
        return -1;
    }
    if (orva::domain::NameFromSidAnswer(answer, szName, cbName) != 0) {
        ORVA_LOG("Get name fail. sid=%s", szSid);
        return -1;
    }
    return 0;
}
