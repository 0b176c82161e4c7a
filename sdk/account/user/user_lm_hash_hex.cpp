#include <string.h>

#include "orva/encoding.h"
#include "user_internal.h"

namespace {

void HexOf(const uint8_t rgHash[16], char szHex[USER_HASH_HEX_SIZE])
{
    static const char s_rgDigits[] = "0123456789ABCDEF";
    for (int i = 0; i < 16; i++) {
        szHex[2 * i] = s_rgDigits[rgHash[i] >> 4];
        szHex[2 * i + 1] = s_rgDigits[rgHash[i] & 0xF];
    }
    szHex[32] = '\0';
}

}  // namespace

int UserLMHashHex(const char *szPassword, char szHex[USER_HASH_HEX_SIZE])
{
    uint8_t rgHash[16];
    if (ORVAEncodingSMBLMHash(szPassword, rgHash, sizeof(rgHash)) != 0) {
        // The smbpasswd form of "no LAN Manager hash": the password has no
        // form in the code page, the field keeps its width.
        memset(szHex, 'X', 32);
        szHex[32] = '\0';
        return 0;
    }
    HexOf(rgHash, szHex);
    explicit_bzero(rgHash, sizeof(rgHash));
    return 0;
}

int UserNTHashHex(const char *szPassword, char szHex[USER_HASH_HEX_SIZE])
{
    uint8_t rgHash[16];
    if (ORVAEncodingSMBMD4Hash(szPassword, rgHash, sizeof(rgHash)) != 0) {
        return -1;
    }
    HexOf(rgHash, szHex);
    explicit_bzero(rgHash, sizeof(rgHash));
    return 0;
}
