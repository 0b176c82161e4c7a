// The largest SSD cache for a pair of devices, in KB.
#include <ctype.h>
#include <stdlib.h>

#include "fcache_internal.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/system.h"

namespace orva::fcache {

namespace {

constexpr char kDefaults[] = "/etc.defaults/orvainfo.conf";
constexpr uint64_t kDefaultFactor = 4;

// A whole number of digits only, else 0 (never a wrapped negative value).
uint64_t Number(const char *sz)
{
    // strtoull would also skip leading blanks and accept a sign, so the first character must be a
    // digit. An empty text ends here too.
    if (!isdigit(static_cast<unsigned char>(sz[0]))) {
        return 0;
    }
    char *pEnd = nullptr;
    unsigned long long ull = strtoull(sz, &pEnd, 10);
    return *pEnd == '\0' ? ull : 0;
}

bool SizeKB(const char *szPath, uint64_t *pullKB)
{
    uint64_t cb = 0;
    if (ORVASpaceDeviceSizeGet(szPath, &cb) != 0) {
        ORVA_LOG("Failed to get size of [%s] [0x%04X %s:%d]", szPath != nullptr ? szPath : "", OLIBCErrGet(),
                 OLIBCErrGetFile(), OLIBCErrGetLine());
        return false;
    }
    *pullKB = cb >> 10;
    return true;
}

}  // namespace

// Narrows the size step by step: configured limit, cached device, SSD, then memory. Only the two
// device sizes are required; a failed call in the memory part returns the size reached so far.
uint64_t MaxCacheSizeGet(Library &lib, const char *szSsdPath, const char *szDevice)
{
    uint64_t kbSsd = 0;
    uint64_t kbDevice = 0;
    if (!SizeKB(szSsdPath, &kbSsd) || !SizeKB(szDevice, &kbDevice)) {
        return 0;
    }
    uint64_t kb = 0;
    char szValue[64] = {};
    if (OLIBCFileGetKeyValue(kDefaults, "max_cache_gb", szValue, sizeof(szValue), OLIB_FILE_KEY_FIRST) > 0) {
        const uint64_t gb = Number(szValue);
        // Shifting by 20 turns GB into KB: 2 becomes 2097152. A number too large to shift is
        // capped at the maximum, and the device bounds below then cut it down.
        kb = gb > (UINT64_MAX >> 20) ? UINT64_MAX : gb << 20;
    }
    // A kb of 0 means that no usable limit was configured, so the device's size becomes the limit.
    if (kb == 0 || kb > kbDevice) {
        kb = kbDevice;
    }
    if (kb == 0 || kb > kbSsd) {
        kb = kbSsd;
    }

    auto pfnRamNeed = FCACHE_SYM(lib, ORVAFlashCacheRamNeedGet);
    ORVAFLASHCACHERAMNEED need = {};
    if (pfnRamNeed == nullptr || pfnRamNeed(kb << 10, ORVA_FLASHCACHE_BLOCK_SIZE, 0, &need) < 0) {
        return kb;
    }
    char szFactor[64] = {};
    const int cbFactor =
        OLIBCFileGetKeyValue(kDefaults, "mem_for_cache_factor", szFactor, sizeof(szFactor), OLIB_FILE_KEY_FIRST);
    if (cbFactor < 0) {
        return kb;
    }
    uint64_t factor = cbFactor > 0 ? Number(szFactor) : 0;
    // Also keeps the division below from dividing by zero.
    if (factor == 0) {
        factor = kDefaultFactor;
    }
    ORVAMEMINFO mem = {};
    if (ORVASystemMemInfoGet(&mem) != 0) {
        return kb;
    }
    // The sum is in KB and the shift makes it bytes: 800000 KB in all with factor 4 gives
    // 204800000 bytes. The cast makes the addition 64 bits wide.
    const uint64_t cbUsable =
        ((static_cast<uint64_t>(mem.uMemFree) + mem.uBuffers + mem.uCached) << 10) / factor;
    auto pfnCount = FCACHE_SYM(lib, ORVAFlashCacheCountByMemSize);
    uint64_t cbServed = 0;
    if (pfnCount == nullptr || pfnCount(cbUsable, ORVA_FLASHCACHE_BLOCK_SIZE, 0, &cbServed) < 0) {
        return kb;
    }
    // Memory lowers the result only when the full size needs more than is usable and the size that
    // memory can serve is really smaller.
    if (need.ullMemory > cbUsable && (cbServed >> 10) < kb) {
        return cbServed >> 10;
    }
    return kb;
}

}  // namespace orva::fcache
