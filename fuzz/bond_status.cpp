// The bonding driver's files: the slaves list taken into a bond record, the
// mode line and the 802.3ad status. Input: a selector byte, then the file.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "fuzz_support.h"
#include "orva/network.h"
#include "sdk/net/net/net_internal.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    orvafuzz::RequireRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    orvafuzz::Input in(pData, cb);
    const uint8_t sel = in.Byte();
    std::string rest = in.Rest();
    if (rest.empty()) {
        return 0;
    }
    FILE *fp = fmemopen(rest.data(), rest.size(), "r");
    if (fp == nullptr) {
        return 0;
    }
    switch (sel % 3) {
    case 0: {
        // As the reader of the bond takes them: a record of at most 32
        // ports, terminated, in strictly ascending order, each a word of
        // the file.
        OLIBSZLIST *pslSlaves = OLIBCSzListAlloc(1024);
        if (pslSlaves == nullptr) {
            break;
        }
        const int n = orva::NetBondSlavesRead(fp, &pslSlaves);
        if (n >= 0 && n != pslSlaves->nItem) {
            abort();
        }
        ORVALINKAGGR aggr;
        memset(&aggr, 0, sizeof(aggr));
        strcpy(aggr.szBondName, "bond0");
        for (int i = 0; n > 0 && i < pslSlaves->nItem; ++i) {
            if (strlen(pslSlaves->item[i]) == 0 || rest.find(pslSlaves->item[i]) == std::string::npos) {
                abort();
            }
            if (LinkAggrSlaveAdd(&aggr, pslSlaves->item[i]) != 0) {
                break;
            }
        }
        if (aggr.nSlaves < 0 || aggr.nSlaves > ORVA_LINKAGGR_SLAVES_MAX) {
            abort();
        }
        for (int i = 0; i < aggr.nSlaves; ++i) {
            if (strnlen(aggr.rgszSlaves[i], 16) >= 16 ||
                (i > 0 && strcmp(aggr.rgszSlaves[i - 1], aggr.rgszSlaves[i]) >= 0) ||
                LinkAggrSlaveFind(&aggr, aggr.rgszSlaves[i]) != i) {
                abort();
            }
        }
        OLIBCSzListFree(pslSlaves);
        break;
    }
    case 1: {
        const int mode = orva::NetBondModeRead(fp);
        if (mode < -1 || mode > 3) {
            abort();
        }
        break;
    }
    default: {
        const int fPartner = orva::NetBondPartnerRead(fp);
        if ((fPartner != 0 && fPartner != 1) ||
            (fPartner == 1 && rest.find("\tPartner Mac Address: ") == std::string::npos)) {
            abort();
        }
        break;
    }
    }
    fclose(fp);
    return 0;
}
