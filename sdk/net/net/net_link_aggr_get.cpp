/*
 * Fills a record with a bond's live state as the kernel reports it: its ports, its mode and, for
 * 802.3ad, whether a link partner is missing. A bond that cannot be read or has no ports is a
 * success with mode ORVA_LINKAGGR_NONE; later failures return -1 and leave the record partly
 * filled.
 */
#include "net_internal.h"
#include "orva/errcheck.h"

extern "C" int ORVANetLinkAggrGet(const char *szBond, ORVALINKAGGR *pAggr)
{
    ORVA_CHECK_ARG_QUIET(szBond != nullptr && pAggr != nullptr, -1);
    // A name cut to the field would read another interface's files.
    ORVA_CHECK_ARG_QUIET(orva::NetIfNameUsable(szBond, sizeof(pAggr->szBondName)), -1);
    // ORVANetLinkAggrSet compares whole records with memcmp, so bytes after the names must be zero
    // too.
    memset(pAggr, 0, sizeof(*pAggr));
    snprintf(pAggr->szBondName, sizeof(pAggr->szBondName), "%s", szBond);

    OLIBSZLIST *pslSlaves = OLIBCSzListAlloc(1024);
    if (pslSlaves == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    // Captured by reference, so the list freed is the current one even if the read below changes
    // the pointer.
    orva::ScopeExit freeList([&] { OLIBCSzListFree(pslSlaves); });
    // Unreadable or empty: no bond (the code of the read stays recorded).
    const int nCount = ORVANetLinkAggrPhyGet(pAggr, &pslSlaves);
    if (nCount <= 0) {
        pAggr->mode = ORVA_LINKAGGR_NONE;
        return 0;
    }
    // LinkAggrSlaveAdd sorts the ports, whatever order the kernel lists them in.
    for (int i = 0; i < pslSlaves->nItem; ++i) {
        if (LinkAggrSlaveAdd(pAggr, pslSlaves->item[i]) != 0) {
            return -1;
        }
    }

    const std::string path = std::string("/sys/class/net/") + pAggr->szBondName + "/bonding/mode";
    FILE *fp = fopen(path.c_str(), "re");
    if (fp == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return -1;
    }
    const int mode = orva::NetBondModeRead(fp);
    fclose(fp);
    if (mode < 0) {
        return -1;
    }
    pAggr->mode = mode;
    // In other modes fNoPartner stays 0. A status file that cannot be opened also counts as no
    // partner.
    if (mode == ORVA_LINKAGGR_8023AD) {
        pAggr->fNoPartner = LinkAggrPartnerCheck(pAggr) == 0 ? 1 : 0;
    }
    return 0;
}
