/* The password scrambler: a reversible obfuscation of the secrets that the
 * appliance must read back (mail, SMS and backup passwords). It is NOT
 * encryption: the key material is built into every build of the library
 * (build options, see README.md), so anyone holding the library can undo it.
 * Scrambled bytes may be 0: they always travel with byte counts. */
#ifndef ORVA_CRYPT_H
#define ORVA_CRYPT_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Scrambles cbIn bytes into pOut; *pcbOut is the capacity on entry and the
 * count written (cbIn) on return. The same call undoes it. pOut is cleared
 * over its whole capacity first. 0; -1 for a NULL argument, a capacity below
 * cbIn, or key material that cannot be set up. Encrypt and Decrypt are the
 * same machine, named for the direction at the call site. */
int ORVABufCrypt(const void *pIn, size_t cbIn, void *pOut, size_t *pcbOut);
int ORVABufEncrypt(const void *pIn, size_t cbIn, void *pOut, size_t *pcbOut);
int ORVABufDecrypt(const void *pIn, size_t cbIn, void *pOut, size_t *pcbOut);

/* ORVABufCrypt on a text without its NUL; the output (cbOut above the text's
 * length) is NUL-terminated after the scrambled bytes. 0 or -1. */
int ORVAStrCrypt(const char *szIn, char *szOut, size_t cbOut);

/* Builds the process-wide tables (every scrambler call does). 0, or -1 when
 * the key material cannot be set up. */
int ORVACryptRotorInit(void);

/* The settings-file form of a stored secret: the Base64 text of the scrambled
 * plain text, and back. cbEncrypted must be at least 4 * ((n + 2) / 3) + 1,
 * cbPlain at least 3 * ((n + 3) / 4) + 1 (n the input's length). The output
 * buffer, or NULL with the error record set (0x0D00, 0x0100, 0x0200, 0x4000
 * for text that is not Base64). A Base64 text made with other key material
 * gives meaningless plain text, not a failure. */
char *OLIBCryptSzEncrypt(const char *szPlain, char *szEncrypted, size_t cbEncrypted);
char *OLIBCryptSzDecrypt(const char *szEncrypted, char *szPlain, size_t cbPlain);

#ifdef __cplusplus
}
#endif

#endif
