/*
 * Returns 1 when the bond's status file under /proc/net/bonding names a link partner. An unusable
 * name or a file that cannot be opened gives 0 too, so 0 alone does not prove that the partner is
 * missing.
 */
#include "net_internal.h"
#include "orva/errcheck.h"

extern "C" int LinkAggrPartnerCheck(const ORVALINKAGGR *pAggr)
{
    ORVA_CHECK_ARG_QUIET(pAggr != nullptr, 0);
    ORVA_CHECK_ARG_QUIET(orva::NetIfNameUsable(pAggr->szBondName, sizeof(pAggr->szBondName)), 0);
    char szPath[64];
    snprintf(szPath, sizeof(szPath), "%s/%s", orva::kNetBondProcDir, pAggr->szBondName);
    FILE *fp = fopen(szPath, "re");
    if (fp == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_NET_NOT_FOUND);
        return 0;
    }
    const int fPartner = orva::NetBondPartnerRead(fp);
    fclose(fp);
    return fPartner;
}
