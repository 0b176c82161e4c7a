#include "smart_internal.h"

const SmartAtaRegs g_rgSmartAtaRegs[kSmartAtaRegCount] = {
    {0xB0, 0xD8, 1, 0, 0},    // 0 SMART ENABLE OPERATIONS
    {0xB0, 0xD0, 0, 1, 512},  // 1 SMART READ DATA
    {0xB0, 0xD1, 1, 1, 512},  // 2 SMART READ THRESHOLDS
    {0xB0, 0xD5, 6, 1, 512},  // 3 SMART READ LOG, self-test log
    {0xE5, 0, 0, 0, 1},       // 4 CHECK POWER MODE
    {0xE3, 0, 0, 0, 0},       // 5 IDLE, count from data byte 0
    {0xE0, 0, 0, 0, 0},       // 6 STANDBY IMMEDIATE
    {0xEC, 0, 0, 1, 512},     // 7 IDENTIFY DEVICE
    {0xA1, 0, 0, 1, 512},     // 8 IDENTIFY PACKET DEVICE
};
