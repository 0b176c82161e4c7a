/*
 * Describes the USB device behind a node name from the kernel's device list. ORVAUSBDevGetInfo
 * turns the name into a bus and device number, FindDevice scans the list for that pair, and the
 * fields gathered in Collected are then copied to the caller. The list spreads a device over
 * several lines, so the scan gathers first and decides at an interface line; the device is thus
 * described by its first interface.
 */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <syslog.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "orva/errcheck.h"
#include "orva/list.h"
#include "orva/string.h"
#include "orva/usb.h"
#include "usb_internal.h"

using namespace orva::usb;

namespace {

// What the device list has told about the current device so far.
struct Collected {
    // Without this flag a cleared record, whose bus and devNum are 0, could pass for a device with
    // those numbers.
    bool fSeen;  // its "T:" line was read
    int bus;
    int level;
    int port;
    int devNum;
    int speed;
    uint32_t vendorId;
    uint32_t productId;
    int nInterfaces;
    int ifClass;
    int ifSubClass;
    char szDriver[128];
    char szManufacturer[128];
    char szProduct[128];
    char szSerial[128];
};

void Clear(Collected *pDev)
{
    // Clearing bytewise is valid while the struct holds just numbers and char arrays; a
    // std::string member would break it.
    memset(pDev, 0, sizeof(*pDev));
    pDev->speed = -1;
}

// The token after the one named szName, or NULL.
const char *ValueOf(const OLIBSZLIST *pslTokens, const char *szName)
{
    // Stops one token early, since the last has no successor. "Bus=01" was split into "Bus" and
    // "01", so the value stands right after its name.
    for (int i = 0; i + 1 < pslTokens->nItem; i++) {
        if (strcmp(pslTokens->item[i], szName) == 0) {
            return pslTokens->item[i + 1];
        }
    }
    return nullptr;
}

void TakeInt(const OLIBSZLIST *pslTokens, const char *szName, int base, int *pValue)
{
    // A missing name leaves *pValue alone, so the default from Clear stands.
    if (const char *sz = ValueOf(pslTokens, szName)) {
        *pValue = static_cast<int>(strtol(sz, nullptr, base));
    }
}

void TakeHex(const OLIBSZLIST *pslTokens, const char *szName, uint32_t *pValue)
{
    if (const char *sz = ValueOf(pslTokens, szName)) {
        *pValue = static_cast<uint32_t>(strtoul(sz, nullptr, 16));
    }
}

void CopyText(char *szOut, size_t cbOut, std::string_view text)
{
    // A text of 200 bytes keeps 127 in a 128-byte field, plus the terminator. cbOut must not be 0,
    // because cbOut - 1 would wrap around.
    size_t cb = text.size() < cbOut ? text.size() : cbOut - 1;
    memcpy(szOut, text.data(), cb);
    szOut[cb] = '\0';
}

// The line after its first cchSkip characters, trimmed.
std::string TrimmedRest(std::string_view line, size_t cchSkip)
{
    // substr throws when the start lies past the end, so a line shorter than the prefix becomes an
    // empty view.
    line = cchSkip < line.size() ? line.substr(cchSkip) : std::string_view();
    size_t begin = line.find_first_not_of(" \t\r\n");
    if (begin == std::string_view::npos) {
        return std::string();
    }
    size_t end = line.find_last_not_of(" \t\r\n");
    return std::string(line.substr(begin, end - begin + 1));
}

enum class Scan { Found, NotFound, Failed };

// Walks the kernel's device list for the device with that bus and number.
Scan FindDevice(int wantBus, int wantDev, Collected *pDev)
{
    OLIBSZLIST *pslTokens = OLIBCSzListAlloc(1024);
    if (pslTokens == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return Scan::Failed;
    }
    // Captured by reference because the tokenizer is given the list's address; what is freed is
    // the pointer held at the end.
    orva::ScopeExit freeList([&pslTokens] { OLIBCSzListFree(pslTokens); });
    FILE *fp = fopen(kUsbDevices, "re");
    if (fp == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return Scan::Failed;
    }
    orva::ScopeExit closeFp([fp] { fclose(fp); });
    char *pLine = nullptr;
    size_t cbLine = 0;
    // getline may move the buffer as it grows, so the guard reads pLine only when it runs.
    orva::ScopeExit freeLine([&pLine] { free(pLine); });

    Clear(pDev);
    ssize_t cch;
    while ((cch = getline(&pLine, &cbLine, fp)) >= 0) {
        std::string_view line(pLine, static_cast<size_t>(cch));
        char kind = line.empty() ? '\0' : line[0];
        // Only these five kinds carry fields that are kept; others, such as the endpoint lines,
        // are passed over.
        if (kind != 'T' && kind != 'P' && kind != 'I' && kind != 'C' && kind != 'S') {
            continue;
        }
        // ValueOf takes the first match, so tokens left from an earlier line would win over this
        // line's.
        OLIBCSzListReset(pslTokens);
        std::string rest;
        int nTokens;
        // These two kinds are split at "=" and newline only, so that blanks inside a product name
        // survive. A "C:" line has a one-character marker after the colon, hence three characters
        // to skip instead of two.
        if (kind == 'C' || kind == 'S') {
            rest = TrimmedRest(line, kind == 'C' ? 3 : 2);
            nTokens = OLIBCStrTok(rest.c_str(), "\n=", &pslTokens);
        } else {
            nTokens = OLIBCStrTok(pLine, " \t\n()=", &pslTokens);
        }
        if (nTokens < 0) {
            return Scan::Failed;
        }
        if (nTokens == 0) {
            ORVA_LOG("fail to parse the line. [%s]", pLine);
            continue;
        }
        switch (kind) {
        case 'T':
            pDev->fSeen = true;
            // The fixed base 10 reads a zero-padded "08" as 8; base 0 would take it for octal and
            // stop at 0.
            TakeInt(pslTokens, "Bus", 10, &pDev->bus);
            TakeInt(pslTokens, "Lev", 10, &pDev->level);
            TakeInt(pslTokens, "Port", 10, &pDev->port);
            TakeInt(pslTokens, "Dev#", 10, &pDev->devNum);
            TakeInt(pslTokens, "Spd", 10, &pDev->speed);
            break;
        case 'P':
            TakeHex(pslTokens, "Vendor", &pDev->vendorId);
            TakeHex(pslTokens, "ProdID", &pDev->productId);
            break;
        case 'C':
            // Blanks do not split this line: "#Ifs= 1 Cfg#= 1" gives "#Ifs" and then " 1 Cfg#".
            // strtol skips the blank and stops after the 1.
            TakeInt(pslTokens, "#Ifs", 10, &pDev->nInterfaces);
            break;
        case 'S': {
            // The text is everything after the first "=": names may hold one.
            size_t eq = rest.find('=');
            if (eq == std::string::npos) {
                break;
            }
            // Both views point into rest, which lives for one turn of the loop, so the text is
            // copied at once.
            std::string_view name(rest.data(), eq);
            std::string_view text = std::string_view(rest).substr(eq + 1);
            if (name == "Manufacturer") {
                CopyText(pDev->szManufacturer, sizeof(pDev->szManufacturer), text);
            } else if (name == "Product") {
                CopyText(pDev->szProduct, sizeof(pDev->szProduct), text);
            } else if (name == "SerialNumber") {
                CopyText(pDev->szSerial, sizeof(pDev->szSerial), text);
            }
            break;
        }
        case 'I': {
            if (const char *sz = ValueOf(pslTokens, "Cls")) {
                // Takes at most two characters as hexadecimal, so "08" gives 8 and "ff" gives 255.
                // The second is read only when the first is not the terminator.
                char szCls[3] = {sz[0], sz[0] != '\0' ? sz[1] : '\0', '\0'};
                pDev->ifClass = static_cast<int>(strtol(szCls, nullptr, 16));
            }
            TakeInt(pslTokens, "Sub", 16, &pDev->ifSubClass);
            if (const char *sz = ValueOf(pslTokens, "Driver")) {
                CopyText(pDev->szDriver, sizeof(pDev->szDriver), sz);
            }
            // The device's "T:" line and texts come before its interfaces, so here the record is
            // complete enough to judge.
            if (pDev->fSeen && pDev->bus == wantBus && pDev->devNum == wantDev) {
                return Scan::Found;
            }
            // Not the wanted device, so its texts must not leak into the next one. This also
            // resets fSeen, and further interface lines of the same device cannot match.
            Clear(pDev);
            break;
        }
        }
    }
    // The last device may have no interface line, in which case the loop never judged it.
    return pDev->fSeen && pDev->bus == wantBus && pDev->devNum == wantDev ? Scan::Found : Scan::NotFound;
}

}  // namespace

extern "C" int ORVAUSBDevGetInfo(const char *szName, ORVAUSBDEVINFO *pInfo)
{
    // A slash is refused because the name is appended to "/dev/" as a single path component.
    ORVA_CHECK_ARG_QUIET(nullptr != szName && nullptr != pInfo && nullptr == strchr(szName, '/'), -1);
    std::string node = std::string("/dev/") + szName;
    int fd = open(node.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    // The open serves only to notice a missing medium. Other failures go on, because the lookup
    // below works by name and needs no descriptor.
    if (fd < 0 && errno == ENOMEDIUM) {
        return -1;  // a card reader without a card
    }
    if (fd >= 0) {
        close(fd);
    }
    int bus = 0;
    int devNum = 0;
    if (ORVAUSBIGetNumByName(szName, &bus, &devNum) != 0) {
        syslog(LOG_ERR, "%s: get devnum & busnum for [%s]", __func__, szName);
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    Collected dev;
    if (FindDevice(bus, devNum, &dev) != Scan::Found) {
        return -1;
    }
    // The first write to pInfo, so a failure above leaves the caller's struct unchanged. Zeroing
    // also leaves szIdentity empty when it is not built below.
    memset(pInfo, 0, sizeof(*pInfo));
    pInfo->devClass = ClassOfName(szName);
    pInfo->bus = dev.bus;
    pInfo->level = dev.level;
    pInfo->devNum = dev.devNum;
    pInfo->speed = dev.speed;
    pInfo->ifClass = dev.ifClass;
    pInfo->ifSubClass = dev.ifSubClass;
    pInfo->port = dev.port;
    pInfo->vendorId = dev.vendorId;
    pInfo->productId = dev.productId;
    pInfo->nInterfaces = dev.nInterfaces;
    // The name map's names replace the device's own texts where it has them.
    ORVAUSBDevLookup(dev.vendorId, dev.szManufacturer, sizeof(dev.szManufacturer), dev.productId, dev.szProduct,
                     sizeof(dev.szProduct));
    // Copied only after the lookup, so that replaced names are the ones the caller gets.
    CopyText(pInfo->szDriver, sizeof(pInfo->szDriver), dev.szDriver);
    CopyText(pInfo->szManufacturer, sizeof(pInfo->szManufacturer), dev.szManufacturer);
    CopyText(pInfo->szProduct, sizeof(pInfo->szProduct), dev.szProduct);
    CopyText(pInfo->szSerial, sizeof(pInfo->szSerial), dev.szSerial);
    // All three parts are required: without a serial, two devices of the same model would share
    // one identity. Vendor 0x1234, product 0xab and serial "X1" give "1234:00ab:X1".
    if (dev.vendorId != 0 && dev.productId != 0 && dev.szSerial[0] != '\0') {
        char szIds[32];
        // A 32-bit number prints as at most 8 hex digits, so the longest prefix is 8 + 1 + 8 + 1 =
        // 18 characters and fits.
        snprintf(szIds, sizeof(szIds), "%04lx:%04lx:", static_cast<unsigned long>(dev.vendorId),
                 static_cast<unsigned long>(dev.productId));
        CopyText(pInfo->szIdentity, sizeof(pInfo->szIdentity), std::string(szIds) + dev.szSerial);
    }
    return 0;
}
