/*
 * Works out a byte order from one of three sources: the build itself when both arguments are null,
 * else the word in a .system_info file under szRoot, else the prefix of the platform name. The
 * file goes first, and the platform is asked only while there is no answer yet. With a root but no
 * platform, a file that gives no known word ends in -1.
 */
#include <stdio.h>
#include <string.h>

#include "orva/errcheck.h"
#include "system_internal.h"

extern "C" int ORVASystemEndianGet(const char *szRoot, const char *szPlatform)
{
    if (szRoot == nullptr && szPlatform == nullptr) {
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        return ORVA_SYSTEM_BIG_ENDIAN;
#else
        return ORVA_SYSTEM_LITTLE_ENDIAN;
#endif
    }
    int ret = -1;
    if (szRoot != nullptr) {
        char szPath[128];
        snprintf(szPath, sizeof(szPath), "%s/.system_info/endian", szRoot);
        char szWord[64];
        switch (ORVASystemIFirstLine(szPath, szWord, sizeof(szWord))) {
        case ORVA_SYSTEM_LINE_OK:
            if (strcmp(szWord, "big") == 0) {
                ret = ORVA_SYSTEM_BIG_ENDIAN;
            } else if (strcmp(szWord, "little") == 0) {
                ret = ORVA_SYSTEM_LITTLE_ENDIAN;
            } else {
                ORVA_LOG("unknown endian word [%s]", szWord);
            }
            break;
        case ORVA_SYSTEM_LINE_MISSING:
            ORVA_LOG("[%s] doesn't exist, check model name for endian", szPath);
            break;
        case ORVA_SYSTEM_LINE_OPEN:
            ORVA_LOG("failed to open [%s], errno=%m", szPath);
            break;
        default:
            ORVA_LOG("failed to fgets contents from [%s], errno=%m", szPath);
            break;
        }
    }
    // Failures above leave ret at -1 and land here, so this test needs both endian constants to be
    // non-negative. A name outside the table counts as little endian.
    if (ret < 0 && szPlatform != nullptr) {
        ret = ORVASystemIPlatformIn(szPlatform, g_rgszSystemBigEndianPlatforms) ? ORVA_SYSTEM_BIG_ENDIAN
                                                                                 : ORVA_SYSTEM_LITTLE_ENDIAN;
    }
    return ret;
}
