#ifndef ORVA_ENCODING_INTERNAL_H
#define ORVA_ENCODING_INTERNAL_H

#include <stddef.h>
#include <stdint.h>

#include <array>

/* The standard Base64 alphabet, and its inverse: the value 0-63 of each
 * alphabet character, ORVA_BASE64_NO_VALUE for every other byte ("=" too). */
#define ORVA_BASE64_NO_VALUE 0xFFu
extern const char g_rgBase64Alphabet[65];
extern const std::array<uint8_t, 256> g_rgBase64Decode;

/* The one-line encoders' common body: the shared buffer, encoded into. */
char *ORVAEncodingIBase64OneLine(const void *pIn, size_t cbIn, int fStopAtNul);

/* DES (FIPS 46-3), one block in electronic-codebook mode: 8 bytes of key
 * (parity bits ignored), 8 bytes in, 8 bytes out. */
void ORVAEncodingIDesEncrypt(const uint8_t rgKey[8], const uint8_t rgIn[8], uint8_t rgOut[8]);

/* The DES tables (encoding_des_tables). */
extern const uint8_t g_rgDesIP[64];
extern const uint8_t g_rgDesFP[64];
extern const uint8_t g_rgDesE[48];
extern const uint8_t g_rgDesP[32];
extern const uint8_t g_rgDesPC1[56];
extern const uint8_t g_rgDesPC2[48];
extern const uint8_t g_rgDesShifts[16];
extern const uint8_t g_rgDesS[8][64];

/* MD4 (RFC 1320) of cb bytes into a 16-byte digest. */
void ORVAEncodingIMd4(const void *pData, size_t cb, uint8_t rgDigest[16]);
/* The framing MD4 and MD5 share: their initial state, 64-byte blocks through
 * pfnTransform, 0x80 padding with the bit length little-endian, the state
 * words out little-endian; the working copies are wiped. */
void ORVAEncodingIMdFrame(void (*pfnTransform)(uint32_t rgState[4], const uint8_t rgBlock[64]), const void *pData,
                          size_t cb, uint8_t rgDigest[16]);

#endif
