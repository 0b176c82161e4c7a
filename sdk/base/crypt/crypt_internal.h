#ifndef ORVA_CRYPT_INTERNAL_H
#define ORVA_CRYPT_INTERNAL_H

#include <stddef.h>
#include <stdint.h>

/* The rotor machine: a rotor, its inverse and a reflector that pairs every
 * value with another, so that running the machine twice from the same
 * counter position gives back the input. An obfuscation of stored values,
 * not encryption: anyone with the key material can read them. */
typedef struct {
    uint8_t rgRotor[256];
    uint8_t rgInverse[256];
    uint8_t rgReflector[256];
    /* The inverse after the reflector while the second counter is 0: the
     * first 256 bytes, all of most values, take two look-ups, not three. */
    uint8_t rgFirst[256];
} ORVACRYPTROTOR;

/* Builds the tables from the key text and the 2-character salt (through the
 * traditional DES crypt) and the generator's initial value. 0, or -1 when
 * crypt cannot make the seed text. */
int ORVACryptIRotorBuild(ORVACRYPTROTOR *pRotor, const char *szKey, const char *szSalt, uint32_t seedInit);

/* Runs the machine over cb bytes from counter position 0. */
void ORVACryptIRotorRun(const ORVACRYPTROTOR *pRotor, const uint8_t *pIn, size_t cb, uint8_t *pOut);

#endif
