// A disk's identity answers as the SMART module reads them: the IDENTIFY
// block (firmware revision and serial number), the SAS INQUIRY pages and the
// mode data that switches exception reporting on. Input: a selector byte,
// then the blocks the command interface answers in turn (512 bytes each,
// the last one padded with zeros).
#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "fuzz_support.h"
#include "sdk/storage/smart/smart_internal.h"

namespace {

const uint8_t *g_pData;
size_t g_cbLeft;
uint8_t g_failMask;  // bit n: the n-th command fails
int g_nCalls;
bool g_fSelectSeen;

// The disk: each data command takes the next block of the input.
int FuzzInterface(int, int command, unsigned char *pData)
{
    int n = g_nCalls++;
    if (n < 8 && (g_failMask & (1u << n)) != 0) {
        return -1;
    }
    if (command == SMART_CMD_MODE_SELECT) {
        g_fSelectSeen = true;
        return 0;
    }
    size_t cb = g_cbLeft < SMART_BLOCK_SIZE ? g_cbLeft : SMART_BLOCK_SIZE;
    memcpy(pData, g_pData, cb);
    memset(pData + cb, 0, SMART_BLOCK_SIZE - cb);
    g_pData += cb;
    g_cbLeft -= cb;
    return 0;
}

void Start(const uint8_t *pData, size_t cb, uint8_t failMask)
{
    g_pData = pData;
    g_cbLeft = cb;
    g_failMask = failMask;
    g_nCalls = 0;
    g_fSelectSeen = false;
}

// A text that ends inside its cb bytes, at most cchMax long.
void CheckText(const std::vector<char> &buf, size_t cchMax, bool fTrimmed)
{
    size_t cch = strnlen(buf.data(), buf.size());
    if (cch >= buf.size() || cch > cchMax) {
        abort();
    }
    if (fTrimmed && cch > 0 &&
        (isspace(static_cast<unsigned char>(buf[0])) || isspace(static_cast<unsigned char>(buf[cch - 1])))) {
        abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    orvafuzz::RequireRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    orvafuzz::Input in(pData, cb);
    uint8_t sel = in.Byte();
    std::string rest = in.Rest();
    const uint8_t *p = reinterpret_cast<const uint8_t *>(rest.data());
    uint8_t failMask = (sel & 0x80) ? static_cast<uint8_t>(sel & 0x0F) : 0;

    // ATA: buffers of the least documented size, so a write past them is seen.
    std::vector<char> firm(9, '\x7F'), serial(21, '\x7F');
    Start(p, rest.size(), failMask);
    int r = AtaSmartFirmAndSerialRead(FuzzInterface, "/dev/sda", -1, firm.data(), 9, serial.data(), 21);
    if (r == 0) {
        CheckText(firm, 8, true);
        CheckText(serial, 20, true);
    } else if (r != -1) {
        abort();
    }

    // SAS: a serial buffer of any size from 1 to 64.
    std::vector<char> sasFirm(5, '\x7F'), sasSerial(static_cast<size_t>(sel & 0x3F) + 1, '\x7F');
    Start(p, rest.size(), failMask);
    r = SasSmartFirmAndSerialRead(FuzzInterface, "/dev/sda", -1, sasFirm.data(), 5, sasSerial.data(),
                                  static_cast<int>(sasSerial.size()));
    if (r == 0) {
        CheckText(sasFirm, 4, false);
        CheckText(sasSerial, sasSerial.size() - 1, false);
    } else if (r != -1) {
        abort();
    }

    // Mode data: the header's block-descriptor length places the page.
    Start(p, rest.size(), failMask);
    r = ScsiSmartEnable("/dev/sda", -1, FuzzInterface);
    if ((r == 0) != g_fSelectSeen || (r != 0 && r != -1)) {
        abort();  // success exactly when the selection was sent
    }

    // Any identify string: at most cb characters, trimmed, ended.
    int cbId = static_cast<int>(rest.size() < 64 ? rest.size() : 64);
    std::vector<char> id(static_cast<size_t>(cbId) + 1, '\x7F');
    SmartIdStringFormat(id.data(), p, cbId);
    CheckText(id, static_cast<size_t>(cbId), true);
    return 0;
}
