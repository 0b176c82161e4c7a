// Stand-in of the flash-cache library ("/lib/liborvaflashcache.so"): logs
// each call with its arguments to "/.sandbox/flashcache.log" and answers
// from "/.sandbox/flashcache.fixture", lines of blank-separated words:
//   conf <ssd uuid> <ssd path> <raid uuid> <device> <reference>  (the set)
//   stat <device> <ssd path>     (StatGet by that device finds one cache)
//   create <device>              (the new cache device; default below)
//   ramneed <bytes>  served <bytes>   (the memory answers)
//   fail <symbol>                (that symbol answers -1)
// FC_OMIT_<symbol> builds a variant without that symbol.
#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "orva/flashcache.h"

namespace {

// Reads the file anew on each call, so a test can change the answers between two calls. A file
// that cannot be opened gives no lines. Blank lines are dropped, which is why callers may use v[0]
// unchecked.
std::vector<std::vector<std::string>> Fixture()
{
    std::vector<std::vector<std::string>> lines;
    std::ifstream in("/.sandbox/flashcache.fixture");
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::vector<std::string> v;
        for (std::string w; words >> w;) {
            v.push_back(w);
        }
        if (!v.empty()) {
            lines.push_back(v);
        }
    }
    return lines;
}

// Gives the first line of that kind whose second word is first; an empty first accepts any line of
// the kind. The result points into the static copy, which the next Find replaces, so it must be
// used before Find or Fails is called again.
const std::vector<std::string> *Find(const std::string &kind, const std::string &first = "")
{
    static std::vector<std::vector<std::string>> s_lines;
    s_lines = Fixture();
    for (const auto &v : s_lines) {
        if (v[0] == kind && (first.empty() || (v.size() > 1 && v[1] == first))) {
            return &v;
        }
    }
    return nullptr;
}

// Only the word right after "fail" is compared, so each failing symbol needs a line of its own.
bool Fails(const char *szSymbol)
{
    return Find("fail", szSymbol) != nullptr;
}

// The temporary stream is closed at the end of the statement, so the line is in the file before
// the logged call goes on.
void Log(const std::string &line)
{
    std::ofstream("/.sandbox/flashcache.log", std::ios::app) << line << "\n";
}

// Building a std::string from a null pointer is undefined, and the marker also keeps null apart
// from an empty string in the log.
std::string S(const char *sz)
{
    return sz != nullptr ? sz : "(null)";
}

// Expects 16 readable bytes and gives 32 digits; sz holds two digits and the terminating zero.
std::string Hex(const uint8_t *pb)
{
    std::string s;
    char sz[3];
    for (int i = 0; i < 16; i++) {
        snprintf(sz, sizeof(sz), "%02x", pb[i]);
        s += sz;
    }
    return s;
}

// Writes out both zero fields as well, so a caller that filled them in shows up in the log.
std::string Key(const ORVAFLASHCACHEKEY *pKey)
{
    if (pKey == nullptr) {
        return "key=(null)";
    }
    return "mode=" + std::to_string(pKey->mode) + " zero=" + std::to_string(pKey->zero1) + "," +
           std::to_string(pKey->zero2) + " key=" + S(pKey->szUuidOrDevice) + " ref=" + S(pKey->szReference);
}

}  // namespace

extern "C" {

#ifndef FC_OMIT_ORVAFlashCacheCreate
int ORVAFlashCacheCreate(const ORVAFLASHCACHECREATE *p, char *szOut, int cbOut)
{
    // Logged before the failure check, as in the other functions, so that calls told to fail are
    // recorded too.
    Log("Create ssd=" + S(p->szSsdPath) + " dev=" + S(p->szDevice) + " reserved=" + std::to_string(p->ullReserved) +
        " size=" + std::to_string(p->ullSizeKB) + " settings=" + Hex(p->settings) + " cb=" + std::to_string(cbOut));
    if (Fails("ORVAFlashCacheCreate")) {
        return -1;
    }
    const auto *pv = Find("create");
    // The name is cut to cbOut bytes with its terminating zero; the default needs 21. On failure
    // szOut is left untouched.
    snprintf(szOut, cbOut, "%s", pv != nullptr && pv->size() > 1 ? (*pv)[1].c_str() : "/dev/mapper/cachedev");
    return 0;
}
#endif

#ifndef FC_OMIT_ORVAFlashCacheDelete
// Only logs pStat and does not release it, so the caller still has to pass it to
// ORVAFlashCacheStatFree.
int ORVAFlashCacheDelete(const char *szDevice, ORVAFLASHCACHESTAT *pStat)
{
    Log("Delete dev=" + S(szDevice) + " stat=" + (pStat != nullptr ? S(pStat->szSsdPath) : "(null)"));
    return Fails("ORVAFlashCacheDelete") ? -1 : 0;
}
#endif

#ifndef FC_OMIT_ORVAFlashCacheStatGet
// Answers 1 with a new object, 0 when no cache is found and -1 on failure; *ppStat is set only
// with 1.
int ORVAFlashCacheStatGet(const ORVAFLASHCACHEKEY *pKey, ORVAFLASHCACHESTAT **ppStat)
{
    Log("StatGet " + Key(pKey));
    if (Fails("ORVAFlashCacheStatGet")) {
        return -1;
    }
    const auto *pv = Find("stat", S(pKey->szUuidOrDevice));
    // A "stat" line without an SSD path counts as no cache.
    if (pv == nullptr || pv->size() < 3) {
        return 0;
    }
    auto *pStat = static_cast<ORVAFLASHCACHESTAT *>(calloc(1, sizeof(ORVAFLASHCACHESTAT)));
    // Both strings are heap copies, because the fixture line lasts only until the next Find and
    // ORVAFlashCacheStatFree releases them with free.
    pStat->szSsdPath = strdup((*pv)[2].c_str());
    pStat->szCacheDevice = strdup((*pv)[1].c_str());
    *ppStat = pStat;
    return 1;
}
#endif

#ifndef FC_OMIT_ORVAFlashCacheStatFree
void ORVAFlashCacheStatFree(ORVAFLASHCACHESTAT **ppStat)
{
    Log("StatFree");
    // Clearing the caller's pointer at the end makes a second call with it harmless, though that
    // call is logged as well.
    if (ppStat != nullptr && *ppStat != nullptr) {
        free((*ppStat)->szSsdPath);
        free((*ppStat)->szCacheDevice);
        free(*ppStat);
        *ppStat = nullptr;
    }
}
#endif

#ifndef FC_OMIT_ORVAFlashCacheConfigGet
// The key is logged but selects nothing: each complete "conf" line becomes an entry, in file
// order. Without such lines the answer is still 0, with a null set.
int ORVAFlashCacheConfigGet(const ORVAFLASHCACHEKEY *pKey, ORVAFLASHCACHECONF **ppConf)
{
    Log("ConfigGet " + Key(pKey));
    if (Fails("ORVAFlashCacheConfigGet")) {
        return -1;
    }
    ORVAFLASHCACHECONF *pHead = nullptr;
    // Points at the link to fill next, first pHead and then the pNext of the last entry, so the
    // first entry needs no special case.
    ORVAFLASHCACHECONF **ppTail = &pHead;
    uint8_t n = 0;
    for (const auto &v : Fixture()) {
        if (v[0] != "conf" || v.size() < 6) {
            continue;
        }
        auto *p = static_cast<ORVAFLASHCACHECONF *>(calloc(1, sizeof(ORVAFLASHCACHECONF)));
        p->szSsdUuid = strdup(v[1].c_str());
        p->szSsdPath = strdup(v[2].c_str());
        p->szRaidUuid = strdup(v[3].c_str());
        p->szDevice = strdup(v[4].c_str());
        p->szReference = strdup(v[5].c_str());
        for (int i = 0; i < 16; i++) {
            // Gives each entry its own bytes, so the log shows whose settings a caller passed on:
            // the first gets 01 to 10 in hex, the second 11 to 20. The sixteenth entry's last byte
            // would be 256 and wraps to 0.
            p->settings[i] = static_cast<uint8_t>(16 * n + i + 1);
        }
        n++;
        *ppTail = p;
        ppTail = &p->pNext;
    }
    *ppConf = pHead;
    return 0;
}
#endif

#ifndef FC_OMIT_ORVAFlashCacheConfigSet
int ORVAFlashCacheConfigSet(const ORVAFLASHCACHECONF *p)
{
    // The fixture is not changed, so a later ORVAFlashCacheConfigGet does not show this entry.
    Log("ConfigSet ssduuid=" + S(p->szSsdUuid) + " ssd=" + S(p->szSsdPath) + " raid=" + S(p->szRaidUuid) +
        " dev=" + S(p->szDevice) + " ref=" + S(p->szReference) + " settings=" + Hex(p->settings));
    return Fails("ORVAFlashCacheConfigSet") ? -1 : 0;
}
#endif

#ifndef FC_OMIT_ORVAFlashCacheConfigDelete
int ORVAFlashCacheConfigDelete(const ORVAFLASHCACHEKEY *pKey)
{
    Log("ConfigDelete " + Key(pKey));
    return Fails("ORVAFlashCacheConfigDelete") ? -1 : 0;
}
#endif

#ifndef FC_OMIT_ORVAFlashCacheConfSearch
// Searches the caller's list, not the fixture, and matches only in mode 2, by RAID UUID; other
// modes answer 0. The entry found still belongs to the list, so it must not be freed by itself or
// used after ORVAFlashCacheConfigFree.
int ORVAFlashCacheConfSearch(const ORVAFLASHCACHEKEY *pKey, ORVAFLASHCACHECONF *pSet, ORVAFLASHCACHECONF **ppFound)
{
    Log("ConfSearch " + Key(pKey));
    if (Fails("ORVAFlashCacheConfSearch")) {
        return -1;
    }
    for (ORVAFLASHCACHECONF *p = pSet; p != nullptr; p = p->pNext) {
        if (pKey->mode == 2 && p->szRaidUuid != nullptr && pKey->szUuidOrDevice != nullptr &&
            strcmp(p->szRaidUuid, pKey->szUuidOrDevice) == 0) {
            *ppFound = p;
            return 1;
        }
    }
    return 0;
}
#endif

#ifndef FC_OMIT_ORVAFlashCacheConfigFree
void ORVAFlashCacheConfigFree(ORVAFLASHCACHECONF *pSet)
{
    Log("ConfigFree");
    while (pSet != nullptr) {
        // The link is saved first, since it lies in the entry about to be freed. A null set is
        // accepted, and the log gets one line per set, not per entry.
        ORVAFLASHCACHECONF *pNext = pSet->pNext;
        free(pSet->szSsdUuid);
        free(pSet->szSsdPath);
        free(pSet->szRaidUuid);
        free(pSet->szDevice);
        free(pSet->szReference);
        free(pSet);
        pSet = pNext;
    }
}
#endif

#ifndef FC_OMIT_ORVAFlashCacheRamNeedGet
int ORVAFlashCacheRamNeedGet(uint64_t ullCacheBytes, uint64_t ullBlockSize, uint32_t flags,
                             ORVAFLASHCACHERAMNEED *pResult)
{
    Log("RamNeedGet bytes=" + std::to_string(ullCacheBytes) + " block=" + std::to_string(ullBlockSize) +
        " flags=" + std::to_string(flags));
    if (Fails("ORVAFlashCacheRamNeedGet")) {
        return -1;
    }
    const auto *pv = Find("ramneed");
    pResult->ullReserved = 0;
    // The answer comes from the fixture alone, whatever sizes are passed: "ramneed 4096" gives
    // 4096. A missing line, or a word that is not a number, gives 0.
    pResult->ullMemory = pv != nullptr && pv->size() > 1 ? strtoull((*pv)[1].c_str(), nullptr, 10) : 0;
    return 0;
}
#endif

#ifndef FC_OMIT_ORVAFlashCacheCountByMemSize
int ORVAFlashCacheCountByMemSize(uint64_t ullMemoryBytes, uint64_t ullBlockSize, uint32_t flags,
                                 uint64_t *pullCacheBytes)
{
    Log("CountByMemSize mem=" + std::to_string(ullMemoryBytes) + " block=" + std::to_string(ullBlockSize) +
        " flags=" + std::to_string(flags));
    if (Fails("ORVAFlashCacheCountByMemSize")) {
        return -1;
    }
    // Works like "ramneed" above, but from a line of its own, so a test can set the two answers
    // independently.
    const auto *pv = Find("served");
    *pullCacheBytes = pv != nullptr && pv->size() > 1 ? strtoull((*pv)[1].c_str(), nullptr, 10) : 0;
    return 0;
}
#endif

}  // extern "C"
