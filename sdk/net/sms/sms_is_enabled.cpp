/*
 * Answers whether SMS is switched on by loading the full configuration; one that cannot be loaded
 * counts as off.
 */
#include "orva/errcheck.h"
#include "sms_internal.h"

extern "C" int ORVASmsIsEnabled(void)
{
    ORVASMSCONF *pConf = ORVASmsConfGet();
    if (pConf == nullptr) {
        ORVA_LOG("Fail to get sms configuration!! orvaerr=[0x%04X]", OLIBCErrGet());
        return 0;
    }
    // Copied out first, as the next call frees the structure.
    int fEnabled = pConf->fEnabled;
    ORVASmsConfFree(pConf);
    return fEnabled;
}
