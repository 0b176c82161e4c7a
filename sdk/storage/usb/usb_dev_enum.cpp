/*
 * Lists the attached devices that match a class mask, packing names and pointers into one caller
 * buffer. ReadTable filters the lines of one table and hands accepted names to Keep; the state
 * carries count, size and write position from the USB table on to the SATA table. Without a buffer
 * the same walk only adds up the size, so a caller can measure first and then call again with a
 * buffer.
 */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "orva/errcheck.h"
#include "orva/usb.h"
#include "usb_internal.h"

using namespace orva::usb;

namespace {

// Pointers fill rgszBuf upward from its start while the texts fill the same memory downward from
// its end.
struct EnumState {
    int mask;
    char **rgszBuf;
    int cbBuf;
    int cbNeeded;
    int nFound;
    char *pStrTop;  // lowest byte of the names copied so far
};

bool NodeOpens(std::string_view name)
{
    std::string path = "/dev/" + std::string(name);
    // The open is only a probe. O_NONBLOCK keeps it from waiting for a device that is not ready.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    close(fd);
    return true;
}

// Adds one name: 0, or -1 when the caller's buffer is too small.
int Keep(EnumState *pState, std::string_view name)
{
    // Each name costs a pointer slot of the natural width besides its text.
    int cbItem = static_cast<int>(name.size()) + 1 + static_cast<int>(sizeof(char *));
    // With 8-byte pointers "sda" costs 3 + 1 + 8 = 12 bytes. The sum covers slots and texts alike,
    // so while it stays within cbBuf the two ends cannot overlap.
    pState->cbNeeded += cbItem;
    if (pState->rgszBuf != nullptr) {
        if (pState->cbNeeded > pState->cbBuf) {
            ORVA_ERR_SET(ORVA_ERR_BUFFER_SIZE);
            ORVA_LOG("not enough memory");
            return -1;
        }
        // In a 24-byte buffer "sda" goes to offset 20 and "sdb" to 16, while their pointers take 0
        // to 15.
        pState->pStrTop -= name.size() + 1;
        memcpy(pState->pStrTop, name.data(), name.size());
        pState->pStrTop[name.size()] = '\0';
        pState->rgszBuf[pState->nFound] = pState->pStrTop;
    }
    pState->nFound++;
    return 0;
}

// One device table; fSata: "/tmp/satatab". 0, or -1.
int ReadTable(EnumState *pState, const char *szFile, bool fSata)
{
    FILE *fp = TableOpen(szFile);
    if (fp == nullptr) {
        return 0;  // no such device attached
    }
    orva::ScopeExit closeFp([fp] { fclose(fp); });
    char *pLine = nullptr;
    size_t cbLine = 0;
    orva::ScopeExit freeLine([&pLine] { free(pLine); });
    ssize_t cch;
    while ((cch = getline(&pLine, &cbLine, fp)) >= 0) {
        std::string_view name = FirstToken(std::string_view(pLine, static_cast<size_t>(cch)));
        if (name.size() <= 1) {
            continue;
        }
        uint32_t cls;
        // In the SATA table only names starting with "hd" count; the others get class 0, which
        // fails the mask test below.
        if (fSata) {
            cls = name.starts_with("hd") ? ORVA_USB_CLASS_ESATA : 0;
        } else {
            cls = ClassOfName(name);
        }
        if ((cls & static_cast<uint32_t>(pState->mask) & ORVA_USB_CLASS_ENUM_MASK) == 0) {
            continue;
        }
        // Only these two classes must have a node that opens; names of other classes are kept as
        // the table lists them.
        if ((cls == ORVA_USB_CLASS_DISK || cls == ORVA_USB_CLASS_ESATA) && !NodeOpens(name)) {
            continue;
        }
        if (Keep(pState, name) != 0) {
            return -1;
        }
    }
    // getline ends the loop in the same way at the end of the file and on an error, so the stream
    // is asked which it was.
    if (ferror(fp)) {
        ORVA_ERR_SET(ORVA_ERR_READ);
        return -1;
    }
    return 0;
}

}  // namespace

// Returns the number of names, or -1. On failure *pcbNeeded stays 0, even when the buffer was too
// small, so the size has to come from a measuring call.
extern "C" int ORVAUSBDevEnum(int mask, char **rgszBuf, int cbBuf, int *pcbNeeded)
{
    // A null buffer is accepted only together with size 0, the measuring call.
    ORVA_CHECK_ARG_QUIET(nullptr != pcbNeeded && 0 != (mask & ORVA_USB_CLASS_ENUM_MASK) &&
                             (nullptr != rgszBuf || 0 == cbBuf) && 0 <= cbBuf,
                         -1);
    *pcbNeeded = 0;
    EnumState state = {mask, rgszBuf, cbBuf, 0, 0, reinterpret_cast<char *>(rgszBuf) + cbBuf};
    if ((mask & (ORVA_USB_CLASS_DISK | ORVA_USB_CLASS_PRINTER | ORVA_USB_CLASS_IP)) != 0 &&
        ReadTable(&state, kUsbTab, false) != 0) {
        return -1;
    }
    if ((mask & ORVA_USB_CLASS_ESATA) != 0 && ReadTable(&state, kSataTab, true) != 0) {
        return -1;
    }
    *pcbNeeded = state.cbNeeded;
    return state.nFound;
}
