// A disk's SMART values block as the temperature and raw-value readers take
// it, and the byte sum that guards the thresholds block. Input: a selector
// byte, a format name, a line feed, then the 512-byte block (padded with
// zeros).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "fuzz_support.h"
#include "sdk/storage/smart/smart_internal.h"

namespace {

const char *const kFormats[] = {"msec24hour32", "raw64", "hex64", "raw48", nullptr};

// The text is the value returned, read back, and ends in its buffer.
void CheckRaw(const std::vector<char> &text, uint64_t ullValue)
{
    if (strnlen(text.data(), text.size()) >= text.size()) {
        abort();
    }
    if (strtoll(text.data(), nullptr, 10) != static_cast<long long>(ullValue)) {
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
    std::string format = in.Text();
    std::string block = in.Rest();
    block.resize(SMART_BLOCK_SIZE, '\0');

    SMARTVALUES values;
    memcpy(&values, block.data(), sizeof(values));
    for (int t : {SmartTemperature194Get(&values), SmartTemperature190Get(&values)}) {
        if (t < -1 || t > 255) {
            abort();
        }
    }

    const char *szFormat = (sel & 7) < 5 ? kFormats[sel & 7] : format.c_str();
    for (const SMARTATTRIB &attr : values.attribs) {
        std::vector<char> text(SMART_RAW_TEXT_MAX, '\x7F');
        CheckRaw(text, SmartAttribRawValueDefaultParse(text.data(), &attr));
        if (szFormat != nullptr) {
            std::vector<char> byFormat(SMART_RAW_TEXT_MAX, '\x7F');
            CheckRaw(byFormat, SmartAttribRawValueParse(byFormat.data(), &attr, szFormat));
        }
        if (SmartAttribRawValueByFormat(szFormat, &attr) >> 56 != 0 && szFormat != nullptr &&
            strcmp(szFormat, "raw64") != 0 && strcmp(szFormat, "hex64") != 0) {
            abort();  // only the 64-bit formats reach the top byte
        }
    }

    // A block whose byte sum is made 0 passes the check; one byte more fails it.
    unsigned char rgBlock[SMART_BLOCK_SIZE];
    memcpy(rgBlock, block.data(), sizeof(rgBlock));
    unsigned sum = 0;
    for (size_t i = 0; i + 1 < sizeof(rgBlock); i++) {
        sum += rgBlock[i];
    }
    rgBlock[SMART_BLOCK_SIZE - 1] = static_cast<unsigned char>(0x100 - (sum & 0xFF));
    if (SmartChecksum(rgBlock) != 0) {
        abort();
    }
    rgBlock[sel % SMART_BLOCK_SIZE]++;
    if (SmartChecksum(rgBlock) == 0) {
        abort();
    }
    return 0;
}
