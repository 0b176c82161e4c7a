#ifndef ORVA_CRYPT_INTERNAL_H
#define ORVA_CRYPT_INTERNAL_H

#include <stddef.h>
#include <stdint.h>

/* Blocks of 256 bytes whose tables the rotor holds made (see below). */
#define ORVA_ROTOR_BLOCKS 4

/* The rotor machine: a rotor, its inverse and a reflector that pairs every
 * value with another, so that running the machine twice from the same
 * counter position gives back the input. An obfuscation of stored values,
 * not encryption: anyone with the key material can read them. */
typedef struct {
    uint8_t rgRotor[256];
    uint8_t rgInverse[256];
    uint8_t rgReflector[256];
    /* The second counter is fixed within each block of 256 bytes, so the
     * reflector and the inverse around it fold into one table per block:
     * made once for the first blocks, where nearly every value ends. With
     * each, what a zero byte becomes at each position: string lists are
     * blocks of 512 bytes and more, mostly zero padding, which goes eight
     * bytes at a time. */
    uint8_t rgBlock[ORVA_ROTOR_BLOCKS][256];
    uint8_t rgZero[ORVA_ROTOR_BLOCKS][256];
} ORVACRYPTROTOR;

/* Builds the tables from the key text and the 2-character salt (through the
 * traditional DES crypt) and the generator's initial value. 0, or -1 when
 * crypt cannot make the seed text. */
int ORVACryptIRotorBuild(ORVACRYPTROTOR *pRotor, const char *szKey, const char *szSalt, uint32_t seedInit);

/* Runs the machine over cb bytes from counter position 0. */
void ORVACryptIRotorRun(const ORVACRYPTROTOR *pRotor, const uint8_t *pIn, size_t cb, uint8_t *pOut);

#endif
