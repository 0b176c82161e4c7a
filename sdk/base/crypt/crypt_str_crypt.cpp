/*
 * Scrambles buffers and strings with a rotor machine that undoes itself, so one routine serves
 * both directions. The buffer and string calls first rebuild the shared s_rotor from a fixed key
 * and salt, then run it over the input in blocks of 256 bytes. Building shuffles the rotor, pairs
 * the reflector's values, derives the inverse and last folds the tables for the first blocks; a
 * run folds those of later blocks as it reaches them.
 */
#include <crypt.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <syslog.h>

#include <memory>

#include "crypt_internal.h"
#include "crypt_key_material.h"
#include "orva/crypt.h"
#include "orva/errcheck.h"

/* The generator's initial value. It cannot change the tables: the seed loop
 * ends by multiplying with the seed text's NUL. */
static constexpr uint32_t kSeedInit = 0x2B7E1516u;

/* Process-wide and rebuilt by every call (one thread). */
static ORVACRYPTROTOR s_rotor;

namespace {

// The table of the block whose second counter is c2 (the reflector between
// the inverse's two shifts) and what a zero byte becomes at each position.
void FoldBlock(const ORVACRYPTROTOR *pRotor, uint8_t c2, uint8_t *pBlock, uint8_t *pZero)
{
    const uint8_t *F = pRotor->rgReflector;
    for (unsigned y = 0; y < 256; y++) {
        // The casts wrap at 256, as the machine's counters do: y = 255 with c2 = 1 reads F[0], and
        // a negative difference comes round to the top.
        pBlock[y] = pRotor->rgInverse[static_cast<uint8_t>(F[static_cast<uint8_t>(y + c2)] - c2)];
    }
    for (unsigned y = 0; y < 256; y++) {
        // A run turns byte b at position y into T[R[b + y]] - y; this is that result for b = 0.
        pZero[y] = static_cast<uint8_t>(pBlock[pRotor->rgRotor[y]] - y);
    }
}

}  // namespace

int ORVACryptIRotorBuild(ORVACRYPTROTOR *pRotor, const char *szKey, const char *szSalt, uint32_t seedInit)
{
    // The pairing below relies on this: 0 in the reflector marks a value that has no partner yet.
    memset(pRotor, 0, sizeof(*pRotor));
    for (unsigned i = 0; i < 256; i++) {
        pRotor->rgRotor[i] = static_cast<uint8_t>(i);
    }

    // The seed text: the first 12 characters of the DES crypt of the key.
    std::unique_ptr<struct crypt_data, decltype(&free)> pData(
        static_cast<struct crypt_data *>(calloc(1, sizeof(struct crypt_data))), &free);
    if (!pData) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    const char *szHash = crypt_r(szKey, szSalt, pData.get());
    // Some crypt libraries report failure by a text starting with '*' instead of null.
    if (szHash == nullptr || szHash[0] == '*' || strlen(szHash) < 12) {
        ORVA_LOG("crypt failed, no seed text for the scrambler.");
        return -1;
    }
    uint8_t s[13];
    // Copied before the wipe, because the text lies inside the crypt data; the size cuts it to 12
    // characters and a NUL.
    snprintf(reinterpret_cast<char *>(s), sizeof(s), "%s", szHash);
    explicit_bzero(pData.get(), sizeof(struct crypt_data));

    // All arithmetic on the generator is 32-bit with wrap-around; it runs
    // unsigned and is read as signed where a sign matters.
    uint32_t seed = seedInit;
    for (uint32_t i = 0; i < 13; i++) {
        // The NUL is s[12], so the last step gives seed * 0 + 12 = 12. The key text takes effect
        // through s[i % 13] in the next loop.
        seed = seed * s[i] + i;
    }
    uint8_t *R = pRotor->rgRotor;
    uint8_t *F = pRotor->rgReflector;
    for (unsigned i = 0; i < 256; i++) {
        const unsigned k = 255 - i;
        seed = 5u * seed + s[i % 13];
        // The remainder keeps the sign, so r runs from -65520 to 65520. A negative one changes the
        // bits used below: -1 gives 255 for both bytes.
        const int32_t r = static_cast<int32_t>(seed) % 65521;
        const uint32_t bits = static_cast<uint32_t>(r);
        // The low byte picks a partner from 0 to k. Later rounds touch only lower positions, so
        // R[k] is final after the swap and R stays a permutation.
        unsigned j = (bits & 255u) % (k + 1);
        const uint8_t t = R[k];
        R[k] = R[j];
        R[j] = t;
        // A value already taken as a partner keeps its pair; the test for 0 keeps k from being a
        // zero divisor.
        if (F[k] == 0 && k != 0) {
            j = ((bits >> 8) & 255u) % k;
            // Ends at a free value: everything above k is paired and 256 is even, so while k has
            // no partner at least one value below it has none either.
            while (F[j] != 0) {
                j = (j + 1) % k;
            }
            F[k] = static_cast<uint8_t>(j);
            F[j] = static_cast<uint8_t>(k);
        }
    }
    for (unsigned i = 0; i < 256; i++) {
        pRotor->rgInverse[R[i]] = static_cast<uint8_t>(i);
    }
    // Must come last, as FoldBlock reads the finished rotor, inverse and reflector.
    for (unsigned c2 = 0; c2 < ORVA_ROTOR_BLOCKS; c2++) {
        FoldBlock(pRotor, static_cast<uint8_t>(c2), pRotor->rgBlock[c2], pRotor->rgZero[c2]);
    }
    explicit_bzero(s, sizeof(s));
    return 0;
}

void ORVACryptIRotorRun(const ORVACRYPTROTOR *pRotor, const uint8_t *pIn, size_t cb, uint8_t *pOut)
{
    const uint8_t *R = pRotor->rgRotor;
    uint8_t rgBlock[256];
    uint8_t rgZero[256];
    for (size_t off = 0; off < cb; off += 256) {
        // The block number modulo 256: at offset 65536 it is 0 again, and the prepared tables
        // serve once more.
        const uint8_t c2 = static_cast<uint8_t>(off >> 8);
        const uint8_t *T = rgBlock;
        const uint8_t *Z = rgZero;
        if (c2 < ORVA_ROTOR_BLOCKS) {
            T = pRotor->rgBlock[c2];
            Z = pRotor->rgZero[c2];
        } else {
            FoldBlock(pRotor, c2, rgBlock, rgZero);
        }
        const size_t n = cb - off < 256 ? cb - off : 256;
        const uint8_t *pBlockIn = pIn + off;
        uint8_t *pBlockOut = pOut + off;
        for (size_t i = 0; i < n;) {
            // Groups of eight bytes; a shorter tail goes byte by byte.
            const size_t end = n - i < 8 ? n : i + 8;
            if (end - i == 8) {
                // The machine is its own inverse: a zero word and its image
                // trade places whichever way it runs.
                uint64_t word = 0;
                uint64_t image = 0;
                // Copied because neither buffer need be aligned for a 64-bit read.
                memcpy(&word, pBlockIn + i, 8);
                memcpy(&image, Z + i, 8);
                if (word == 0 || word == image) {
                    const uint64_t out = word == 0 ? image : 0;
                    memcpy(pBlockOut + i, &out, 8);
                    i = end;
                    continue;
                }
            }
            for (; i < end; i++) {
                const uint8_t c1 = static_cast<uint8_t>(i);
                // Shift up by the position, rotor, folded table, shift back. The reflector pairs
                // values, so if 5 becomes 9 at some position, 9 becomes 5 there.
                pBlockOut[i] = static_cast<uint8_t>(T[R[static_cast<uint8_t>(pBlockIn[i] + c1)]] - c1);
            }
        }
    }
}

extern "C" int ORVACryptRotorInit(void)
{
    return ORVACryptIRotorBuild(&s_rotor, ORVA_SCRAMBLER_KEY, ORVA_SCRAMBLER_SALT, kSeedInit);
}

extern "C" int ORVABufCrypt(const void *pIn, size_t cbIn, void *pOut, size_t *pcbOut)
{
    if (pIn == nullptr || pOut == nullptr || pcbOut == nullptr) {
        syslog(LOG_ERR, "%s %s(%d): wrong parameters", ORVA_SRC, __func__, __LINE__);
        return -1;
    }
    // *pcbOut is the room in pOut on entry and the number of bytes produced on success.
    if (*pcbOut < cbIn) {
        syslog(LOG_ERR, "%s %s(%d): iLen is not enough!!", ORVA_SRC, __func__, __LINE__);
        return -1;
    }
    // Clears all the room, not just cbIn bytes; ORVAStrCrypt gets its closing NUL from this. It
    // also runs before the input is read, so pIn and pOut must not overlap.
    memset(pOut, 0, *pcbOut);
    if (ORVACryptRotorInit() != 0) {
        return -1;
    }
    ORVACryptIRotorRun(&s_rotor, static_cast<const uint8_t *>(pIn), cbIn, static_cast<uint8_t *>(pOut));
    *pcbOut = cbIn;
    return 0;
}

extern "C" int ORVABufEncrypt(const void *pIn, size_t cbIn, void *pOut, size_t *pcbOut)
{
    // The same call as for decrypting: a second run from position 0 gives back the input.
    return ORVABufCrypt(pIn, cbIn, pOut, pcbOut);
}

extern "C" int ORVABufDecrypt(const void *pIn, size_t cbIn, void *pOut, size_t *pcbOut)
{
    return ORVABufCrypt(pIn, cbIn, pOut, pcbOut);
}

extern "C" int ORVAStrCrypt(const char *szIn, char *szOut, size_t cbOut)
{
    if (szIn == nullptr || szOut == nullptr) {
        syslog(LOG_ERR, "%s %s(%d): wrong parameters", ORVA_SRC, __func__, __LINE__);
        return -1;
    }
    const size_t cbIn = strlen(szIn);
    // Equal is refused too, which leaves a byte for the NUL: 8 characters need cbOut of at least
    // 9.
    if (cbIn >= cbOut) {
        syslog(LOG_ERR, "%s %s(%d): iLen is not enough!!", ORVA_SRC, __func__, __LINE__);
        return -1;
    }
    size_t cb = cbOut;
    return ORVABufCrypt(szIn, cbIn, szOut, &cb);
}
