// Private helpers of the SMART module.
#ifndef ORVA_SMART_INTERNAL_H
#define ORVA_SMART_INTERNAL_H

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "orva/smart.h"

static_assert(sizeof(SMARTATTRIB) == 12, "attribute entry is 12 bytes");
static_assert(sizeof(SMARTVALUES) == SMART_BLOCK_SIZE, "values block is 512 bytes");
static_assert(offsetof(SMARTVALUES, attribs) == 2 && offsetof(SMARTVALUES, offlineTime) == 364 &&
                  offsetof(SMARTVALUES, capability) == 368 && offsetof(SMARTVALUES, checksum) == 511,
              "values block layout");

// ATA registers of commands 0 to 8 (SMART commands also carry the
// signature 0x4F/0xC2 in LBA mid and high, added per interface).
struct SmartAtaRegs {
    uint8_t command;
    uint8_t feature;
    uint8_t sectorNumber;  // LBA low
    uint8_t sectorCount;
    uint16_t cbReturned;   // 512 for data-in commands, 1 for the power mode, else 0
};
constexpr int kSmartAtaRegCount = 9;
extern const SmartAtaRegs g_rgSmartAtaRegs[kSmartAtaRegCount];

constexpr uint8_t kSmartAtaSmart = 0xB0;
constexpr uint8_t kSmartAtaIdentify = 0xEC;
constexpr uint8_t kSmartAtaPIdentify = 0xA1;
constexpr uint8_t kSmartLbaMid = 0x4F;
constexpr uint8_t kSmartLbaHigh = 0xC2;

// Commands 0 to 8 that return a 512-byte block.
inline bool SmartIsDataIn(int command)
{
    return command >= 0 && command < kSmartAtaRegCount && g_rgSmartAtaRegs[command].cbReturned == SMART_BLOCK_SIZE;
}

// Byte-order words of raw values, by format name; the last row (null
// name) is the default.
struct SmartRawFormat {
    const char *szName;
    const char *szOrder;
};
extern const SmartRawFormat g_rgSmartRawFormats[];

// Raw byte 0 of the first entry with the attribute id, through its default
// text; -1 without one.
inline int SmartITemperatureGet(const SMARTVALUES *pValues, uint8_t id)
{
    if (pValues == nullptr) {
        return -1;
    }
    for (const SMARTATTRIB &attr : pValues->attribs) {
        if (attr.id == id) {
            char szValue[SMART_RAW_TEXT_MAX];
            SmartAttribRawValueDefaultParse(szValue, &attr);
            return atoi(szValue);
        }
    }
    return -1;
}

#endif
