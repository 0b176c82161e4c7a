// The fixed random switch (state in fakekernel_state.h): the random bytes,
// seeds and temporary names a run draws are the same in every run, so that
// two runs of the same steps write the same files under the same names.
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fakekernel_internal.h"

namespace {

// The position of this process in the sequence; a child goes on from its
// parent's position. Temporary names come from a sequence of their own: a
// run that makes fewer of them (one after a cut) draws the same bytes.
uint64_t g_pos;
uint64_t g_posName;
const uint64_t kNameStream = 1ull << 60;

bool On()
{
    FkState *pState = FkStateGet();
    return pState != nullptr && __atomic_load_n(&pState->fixedRandom, __ATOMIC_ACQUIRE) != 0;
}

uint64_t SplitMix(uint64_t x)
{
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

void Fill(void *pBuf, size_t cb, uint64_t *pPos = &g_pos, uint64_t stream = 0)
{
    auto *pb = static_cast<unsigned char *>(pBuf);
    for (size_t i = 0; i < cb; i++, (*pPos)++) {
        pb[i] = static_cast<unsigned char>(SplitMix(stream + *pPos / 8) >> (8 * (*pPos % 8)));
    }
}

// The C library draws temporary names inside itself: under the switch the
// names come from the fixed sequence instead, tried in its order until one
// is free. `suffix` characters follow the six X's.
int TempName(char *szTemplate, int suffix, int flags, bool fDir)
{
    const size_t cch = szTemplate != nullptr ? strlen(szTemplate) : 0;
    if (suffix < 0 || cch < 6 + static_cast<size_t>(suffix) ||
        strncmp(szTemplate + cch - suffix - 6, "XXXXXX", 6) != 0) {
        errno = EINVAL;
        return -1;
    }
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    char *pX = szTemplate + cch - suffix - 6;
    for (int attempt = 0; attempt < 10000; attempt++) {
        unsigned char rgb[6];
        Fill(rgb, sizeof(rgb), &g_posName, kNameStream);
        for (int i = 0; i < 6; i++) {
            pX[i] = kLetters[rgb[i] % (sizeof(kLetters) - 1)];
        }
        const int ret = fDir ? mkdir(szTemplate, 0700)
                             : open(szTemplate, (flags & ~O_ACCMODE) | O_RDWR | O_CREAT | O_EXCL, 0600);
        if (ret >= 0 || errno != EEXIST) {
            return ret;
        }
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

const char *FkRandomPath(const char *szPath)
{
    if (szPath != nullptr && (strcmp(szPath, "/dev/urandom") == 0 || strcmp(szPath, "/dev/random") == 0) && On()) {
        return FK_RANDOM_PATH;
    }
    return szPath;
}

extern "C" {

ssize_t getrandom(void *pBuf, size_t cb, unsigned int flags)
{
    if (On()) {
        Fill(pBuf, cb);
        return static_cast<ssize_t>(cb);
    }
    static ssize_t (*s_real_getrandom)(void *, size_t, unsigned int);
    return REAL(getrandom)(pBuf, cb, flags);
}

int getentropy(void *pBuf, size_t cb)
{
    if (On()) {
        if (cb > 256) {
            errno = EIO;
            return -1;
        }
        Fill(pBuf, cb);
        return 0;
    }
    static int (*s_real_getentropy)(void *, size_t);
    return REAL(getentropy)(pBuf, cb);
}

void srand(unsigned int seed)
{
    static void (*s_real_srand)(unsigned int);
    REAL(srand)(On() ? FK_RANDOM_SEED : seed);
}

void srandom(unsigned int seed)
{
    static void (*s_real_srandom)(unsigned int);
    REAL(srandom)(On() ? FK_RANDOM_SEED : seed);
}

}  // extern "C"

// Temporary names (see TempName).
extern "C" {

#define FK_TEMP_CALL(name, params, args, call)           \
    int name params                                      \
    {                                                    \
        if (On()) {                                      \
            return call;                                 \
        }                                                \
        static int(*s_real_##name) params;               \
        return REAL(name) args;                          \
    }

FK_TEMP_CALL(mkstemp, (char *sz), (sz), TempName(sz, 0, 0, false))
FK_TEMP_CALL(mkstemp64, (char *sz), (sz), TempName(sz, 0, 0, false))
FK_TEMP_CALL(mkostemp, (char *sz, int flags), (sz, flags), TempName(sz, 0, flags, false))
FK_TEMP_CALL(mkostemp64, (char *sz, int flags), (sz, flags), TempName(sz, 0, flags, false))
FK_TEMP_CALL(mkstemps, (char *sz, int suffix), (sz, suffix), TempName(sz, suffix, 0, false))
FK_TEMP_CALL(mkstemps64, (char *sz, int suffix), (sz, suffix), TempName(sz, suffix, 0, false))
FK_TEMP_CALL(mkostemps, (char *sz, int suffix, int flags), (sz, suffix, flags), TempName(sz, suffix, flags, false))
FK_TEMP_CALL(mkostemps64, (char *sz, int suffix, int flags), (sz, suffix, flags),
             TempName(sz, suffix, flags, false))

char *mkdtemp(char *sz)
{
    if (On()) {
        return TempName(sz, 0, 0, true) == 0 ? sz : nullptr;
    }
    static char *(*s_real_mkdtemp)(char *);
    return REAL(mkdtemp)(sz);
}

}  // extern "C"
