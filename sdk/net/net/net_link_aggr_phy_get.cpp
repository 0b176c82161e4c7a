/*
 * Reads a bond's port names from sysfs into a list the caller has already allocated and still has
 * to free. Returns their count, or -1 when the name is unusable or the file cannot be opened or
 * read.
 */
#include "net_internal.h"
#include "orva/errcheck.h"

extern "C" int ORVANetLinkAggrPhyGet(const ORVALINKAGGR *pAggr, OLIBSZLIST **ppslSlaves)
{
    ORVA_CHECK_ARG_QUIET(pAggr != nullptr && ppslSlaves != nullptr && *ppslSlaves != nullptr, -1);
    ORVA_CHECK_ARG_QUIET(orva::NetIfNameUsable(pAggr->szBondName, sizeof(pAggr->szBondName)), -1);
    const std::string path = std::string("/sys/class/net/") + pAggr->szBondName + "/bonding/slaves";
    FILE *fp = fopen(path.c_str(), "re");
    if (fp == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return -1;
    }
    const int nCount = orva::NetBondSlavesRead(fp, ppslSlaves);
    fclose(fp);
    return nCount;
}
