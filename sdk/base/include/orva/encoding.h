/* Base64 (standard alphabet and padding, no line breaks) and the LAN Manager
 * and NT password hashes. */
#ifndef ORVA_ENCODING_H
#define ORVA_ENCODING_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Size of the shared buffer of the one-line encoders: at most 3068
 * characters (2301 input bytes) and the terminator. */
#define ORVA_BASE64_SHARED_SIZE 3072

/* Decodes cbIn bytes of Base64 text into pOut; *pcbOut is the capacity on
 * entry and the number of bytes written on return (also on failure). 1 when
 * the whole text was valid and consumed, else 0; 0 without touching anything
 * for a NULL argument. "=" is accepted only in the last group. */
int ORVAEncodingBase64Decode(const char *szIn, size_t cbIn, void *pOut, size_t *pcbOut);

/* Clears szOut (cbOut bytes) and encodes pIn into it, four characters per
 * started group of three bytes, while at least four bytes of output remain;
 * the text is terminated when there is room (size it 4 * ((cbIn + 2) / 3) + 1).
 * With fStopAtNul, encoding stops at a group whose first byte is 0.
 * 1; 0 for a NULL input or output. */
int ORVAEncodingBase64Encode(const void *pIn, size_t cbIn, char *szOut, size_t cbOut, int fStopAtNul);

/* Encode into one process-wide buffer, which the next call overwrites: copy
 * the text before calling again. Input beyond 2301 bytes is dropped. NULL
 * for a NULL input. The Str form stops at a group beginning with NUL. */
char *SzBase64EncodeOneLine(const void *pIn, size_t cbIn);
char *SzBase64EncodeOneLineStr(const void *pIn, size_t cbIn);

/* The LAN Manager hash of a UTF-8 password: upper-cased, converted into the
 * code page of the appliance's language ("codepage" of /etc/orvainfo.conf),
 * its first 14 bytes as two DES keys over "KGS!@#$%": 16 raw bytes into pOut
 * (cbOut at least 16). 0 or -1 (also for an upper-cased form of 128 bytes or
 * more). */
int ORVAEncodingSMBLMHash(const char *szPassword, uint8_t *pOut, size_t cbOut);

/* The NT hash of a UTF-8 password (MD4 of its UTF-16LE form, 127 characters
 * at most): 16 raw bytes into pOut (cbOut at least 16). 0 or -1. */
int ORVAEncodingSMBMD4Hash(const char *szPassword, uint8_t *pOut, size_t cbOut);

/* MD5 (RFC 1321) of cb bytes into a 16-byte digest. */
void ORVAEncodingMd5(const void *pData, size_t cb, uint8_t rgDigest[16]);

#ifdef __cplusplus
}
#endif

#endif
