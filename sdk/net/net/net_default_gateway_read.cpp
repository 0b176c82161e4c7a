// The default route of a routing table in the kernel's "/proc/net/route"
// form.
#include <arpa/inet.h>
#include <errno.h>
#include <stdlib.h>
#include <syslog.h>

#include "net_internal.h"
#include "orva/errcheck.h"

namespace {

// The next blank-separated word of *pLine as a number of the base, whole:
// what the kernel prints. false for a missing or malformed field.
bool Field(std::string_view *pLine, int base, unsigned long *pValue)
{
    const size_t i = pLine->find_first_not_of(" \t\n");
    if (i == std::string_view::npos) {
        return false;
    }
    pLine->remove_prefix(i);
    size_t j = pLine->find_first_of(" \t\n");
    if (j == std::string_view::npos) {
        j = pLine->size();
    }
    const std::string word(pLine->substr(0, j));
    pLine->remove_prefix(j);
    if (word.empty() || word.find_first_not_of(base == 16 ? "0123456789abcdefABCDEF" : "0123456789") !=
                            std::string::npos) {
        return false;
    }
    errno = 0;
    *pValue = strtoul(word.c_str(), nullptr, base);
    return errno == 0;
}

}  // namespace

int orva::NetDefaultGatewayRead(FILE *fp, char *szGateway, int cbGateway)
{
    char *pBuf = nullptr;
    size_t cbBuf = 0;
    orva::ScopeExit freeBuf([&] { free(pBuf); });
    ssize_t cb = getline(&pBuf, &cbBuf, fp);  // the header
    if (cb < 0) {
        return 0;
    }
    while ((cb = getline(&pBuf, &cbBuf, fp)) > 0) {
        std::string_view line(pBuf, static_cast<size_t>(cb));
        // The interface name ends at the first blank or tab.
        const size_t i = line.find_first_of(" \t");
        line.remove_prefix(i == std::string_view::npos ? line.size() : i);
        // Destination, Gateway, Flags (hexadecimal), RefCnt, Use, Metric
        // (decimal), Mask (hexadecimal), MTU, Window, IRTT (decimal).
        static const int kBases[10] = {16, 16, 16, 10, 10, 10, 16, 10, 10, 10};
        unsigned long rgValue[10];
        bool fOk = true;
        for (int k = 0; k < 10 && fOk; ++k) {
            fOk = Field(&line, kBases[k], &rgValue[k]);
        }
        if (!fOk) {
            const int err = errno;
            syslog(LOG_ERR, "%s (%d) Unknow kernel routing table format, errno=[%s/%d]", ORVA_SRC, __LINE__,
                   strerror(err), err);
            ORVA_ERR_SET(ORVA_ERR_READ);
            return -1;
        }
        const unsigned long ulDest = rgValue[0];
        const unsigned long ulGateway = rgValue[1];
        const unsigned long ulFlags = rgValue[2];
        const unsigned long ulMask = rgValue[6];
        if ((ulFlags & 3) == 3 && ulDest == 0 && ulMask == 0) {
            // The kernel prints the address as it lies in memory.
            struct in_addr addr;
            addr.s_addr = static_cast<in_addr_t>(ulGateway);
            char szAddr[INET_ADDRSTRLEN] = "";
            inet_ntop(AF_INET, &addr, szAddr, sizeof(szAddr));
            snprintf(szGateway, static_cast<size_t>(cbGateway), "%s", szAddr);
            return 0;
        }
    }
    return 0;
}
