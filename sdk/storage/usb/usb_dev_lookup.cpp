/*
 * Finds the vendor and product text for a pair of USB ids in one forward pass over the map at
 * kUsbMap. The scan first looks for a line that starts with the vendor's hex digits, then reads
 * the tab-indented lines below it for the product. The result depends on the vendor: when it is
 * found but the product is not, the call still gives 0 and szProduct keeps what the caller had in
 * it.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <string_view>

#include "orva/errcheck.h"
#include "orva/usb.h"
#include "usb_internal.h"

using namespace orva::usb;

namespace {

constexpr uint32_t kRootHubVendor = 0x1d6b;

// Copies the trimmed text, cut to the buffer.
void CopyTrimmed(std::string_view text, char *szOut, int cbOut)
{
    // A null or zero-sized buffer is skipped, so a caller of the lookup can leave out a text it
    // does not want.
    if (szOut == nullptr || cbOut <= 0) {
        return;
    }
    size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string_view::npos) {
        szOut[0] = '\0';
        return;
    }
    size_t end = text.find_last_not_of(" \t\r\n");
    text = text.substr(begin, end - begin + 1);
    // One byte is kept for the terminator: with cbOut 8, a text of 12 characters is cut to 7 and
    // szOut[7] ends it.
    size_t cb = text.size() < static_cast<size_t>(cbOut) ? text.size() : static_cast<size_t>(cbOut) - 1;
    memcpy(szOut, text.data(), cb);
    szOut[cb] = '\0';
}

}  // namespace

extern "C" int ORVAUSBDevLookup(uint32_t vendorId, char *szVendor, int cbVendor, uint32_t productId, char *szProduct,
                                int cbProduct)
{
    // Answered before the map is opened, with both output buffers untouched.
    if (vendorId == kRootHubVendor) {
        return 0;
    }
    FILE *fp = fopen(kUsbMap, "re");
    if (fp == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return -1;
    }
    orva::ScopeExit closeFp([fp] { fclose(fp); });
    char szVendorHex[16];
    char szProductHex[16];
    snprintf(szVendorHex, sizeof(szVendorHex), "%04lx", static_cast<unsigned long>(vendorId));
    // The tab is part of the key: product 0x2 becomes "\t0002", five characters, so a line
    // indented by two tabs cannot match.
    snprintf(szProductHex, sizeof(szProductHex), "\t%04lx", static_cast<unsigned long>(productId));
    const size_t cchProduct = strlen(szProductHex);

    char *pLine = nullptr;
    size_t cbLine = 0;
    // Captured by reference because getline may move the buffer; a copy of the pointer taken here
    // would still be null.
    orva::ScopeExit freeLine([&pLine] { free(pLine); });
    ssize_t cch;
    bool fVendor = false;
    while ((cch = getline(&pLine, &cbLine, fp)) >= 0) {
        std::string_view line(pLine, static_cast<size_t>(cch));
        if (!fVendor) {
            if (line.size() >= 4 && strncasecmp(pLine, szVendorHex, 4) == 0) {
                CopyTrimmed(line.substr(4), szVendor, cbVendor);
                fVendor = true;
            }
            continue;
        }
        if (line.empty() || line[0] != '\t') {
            break;  // the vendor's product lines have ended
        }
        if (line.size() >= cchProduct && strncasecmp(pLine, szProductHex, cchProduct) == 0) {
            CopyTrimmed(line.substr(cchProduct), szProduct, cbProduct);
            break;
        }
    }
    return fVendor ? 0 : -1;
}
