// Private pieces of the SSD cache: the flash-cache library of one operation
// and the largest cache a pair of devices allows.
#ifndef ORVA_FCACHE_INTERNAL_H
#define ORVA_FCACHE_INTERNAL_H

#include <stdint.h>

#include "orva/flashcache.h"
#include "orva/vspace.h"

namespace orva::fcache {

// The flash-cache library opened into a handle of its own on the first
// lookup and closed when the operation ends (it stays mapped, so what it
// gave remains usable).
class Library {
public:
    Library() = default;
    Library(const Library &) = delete;
    Library &operator=(const Library &) = delete;
    ~Library() { ORVAVirtualSpaceDlClose(m_pvHandle); }

    // The symbol's address, or null after logging "Failed to dlopen [%s] of
    // [%s]" as szSrc:line (the error record says why: 0x0900 or 0x8000).
    void *Sym(const char *szSymbol, const char *szSrc, int line);

private:
    void *m_pvHandle = nullptr;
};

// The typed symbol of the library, e.g. FCACHE_SYM(lib, ORVAFlashCacheCreate).
#define FCACHE_SYM(lib, name) reinterpret_cast<PFN_##name>((lib).Sym(#name, ORVA_SRC, __LINE__))

// The largest cache in KB for the SSD space and the cached device: bounded
// by both devices and "max_cache_gb", then by the memory it would need. 0
// when the devices cannot be sized.
uint64_t MaxCacheSizeGet(Library &lib, const char *szSsdPath, const char *szDevice);

}  // namespace orva::fcache

#endif
