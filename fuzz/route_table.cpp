// The kernel's routing table ("/proc/net/route" form) searched for the
// default gateway. Input: a byte for the size of the caller's buffer, then
// the table.
#include <arpa/inet.h>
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
    const int cbGateway = in.Byte() % 24 + 1;
    std::string rest = in.Rest();
    if (rest.empty()) {
        return 0;
    }
    FILE *fp = fmemopen(rest.data(), rest.size(), "r");
    if (fp == nullptr) {
        return 0;
    }
    // The answer ends inside the buffer and, when whole, is a dotted
    // address.
    char szGateway[32];
    memset(szGateway, 0, sizeof(szGateway));
    const int ret = orva::NetDefaultGatewayRead(fp, szGateway, cbGateway);
    fclose(fp);
    if (ret != 0 && ret != -1) {
        abort();
    }
    for (size_t i = static_cast<size_t>(cbGateway) - 1; i < sizeof(szGateway); ++i) {
        if (szGateway[i] != '\0') {
            abort();
        }
    }
    struct in_addr addr;
    if (cbGateway >= 16 && szGateway[0] != '\0' && inet_pton(AF_INET, szGateway, &addr) != 1) {
        abort();
    }
    return 0;
}
