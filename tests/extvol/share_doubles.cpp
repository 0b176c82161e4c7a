/*
 * Answers the ORVAShare calls from in-memory tables that a test fills beforehand, and logs the
 * keys and masks passed in. SetShares feeds both ORVAShareEnum and ORVAShareGet, while
 * SetMapAnswer feeds ORVAShareMapGet alone. Records are built by NewRecord and released by
 * ORVAShareFree, with g_live tracking the balance. The logs and map answers are never cleared, so
 * they build up across calls in one process.
 */
#include "share_doubles.h"

#include <stdlib.h>
#include <string.h>

#include <map>

#include "orva/error.h"
#include "orva/share.h"

namespace sharedouble {

namespace {

struct MapAnswer {
    int result;
    Share share;
};

std::map<std::string, MapAnswer> g_mapAnswers;
std::vector<std::string> g_mapKeys;
std::vector<Share> g_shares;
std::vector<std::string> g_failing;
std::vector<int> g_enumMasks;
int g_live;

// One block: the header, then the name and the path.
ORVASHARE *NewRecord(const Share &share)
{
    // Name "a" and path "/b" need 2 + 3 bytes after the header, terminators included.
    size_t cb = sizeof(ORVASHARE) + share.name.size() + 1 + share.path.size() + 1;
    ORVASHARE *p = static_cast<ORVASHARE *>(calloc(1, cb));
    char *pStr = reinterpret_cast<char *>(p + 1);
    memcpy(pStr, share.name.c_str(), share.name.size() + 1);
    p->szName = pStr;
    pStr += share.name.size() + 1;
    memcpy(pStr, share.path.c_str(), share.path.size() + 1);
    p->szPath = pStr;
    // These four point at the path's terminating NUL, so they read as empty strings without
    // storage of their own.
    p->szComment = p->szInvalidUsers = p->szWriteList = p->szReadList = pStr + share.path.size();
    p->cbCapacity = p->cbLength = static_cast<uint32_t>(cb);
    g_live++;
    return p;
}

}  // namespace

void SetMapAnswer(const std::string &key, int result, const Share &share)
{
    g_mapAnswers[key] = {result, share};
}

std::vector<std::string> MapKeysAsked()
{
    return g_mapKeys;
}

// Replaces both lists, so leaving out failing drops earlier failures.
void SetShares(const std::vector<Share> &shares, const std::vector<std::string> &failing)
{
    g_shares = shares;
    g_failing = failing;
}

std::vector<int> EnumMasksAsked()
{
    return g_enumMasks;
}

int LiveRecords()
{
    return g_live;
}

}  // namespace sharedouble

using namespace sharedouble;

extern "C" void ORVAShareFree(void *pBlock)
{
    if (pBlock != nullptr) {
        g_live--;
        free(pBlock);
    }
}

extern "C" int ORVAShareMapGet(const char *szKey, ORVASHARE **ppShare)
{
    g_mapKeys.push_back(szKey);
    auto it = g_mapAnswers.find(szKey);
    // Without a positive result, *ppShare stays untouched and no record is counted.
    if (it == g_mapAnswers.end() || it->second.result <= 0) {
        return it == g_mapAnswers.end() ? 0 : it->second.result;
    }
    // Result 2 sets an error and still hands out a record.
    if (it->second.result == 2) {
        OLIBCErrSet(0x1300);
    }
    *ppShare = NewRecord(it->second.share);
    return it->second.result;
}

extern "C" int ORVAShareEnum(OLIBSZLIST **ppslNames, int mask)
{
    g_enumMasks.push_back(mask);
    for (const Share &s : g_shares) {
        if (OLIBCSzListPush(ppslNames, s.name.c_str()) < 0) {
            return -1;
        }
    }
    return static_cast<int>(g_shares.size());
}

extern "C" int ORVAShareGet(const char *szName, ORVASHARE **ppShare)
{
    // Checked first, so a share in both lists is enumerated yet cannot be read.
    for (const std::string &f : g_failing) {
        if (f == szName) {
            OLIBCErrSet(0x1400);
            return -1;
        }
    }
    for (const Share &s : g_shares) {
        if (s.name == szName) {
            *ppShare = NewRecord(s);
            return 0;
        }
    }
    OLIBCErrSet(0x1400);
    return -1;
}
