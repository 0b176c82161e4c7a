// The space map and its history copies (XML) as the space records read
// them. Input: a selector byte, then the file. A map read is written back
// and must read back as the same spaces.
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "fuzz_support.h"
#include "orva/space.h"

namespace {

bool Terminated(const char *sz, size_t cb)
{
    return memchr(sz, '\0', cb) != nullptr;
}

bool Sound(const ORVASPACEINFO *pList, int n)
{
    int nSeen = 0;
    for (const ORVASPACEINFO *p = pList; p != nullptr; p = p->pNext, nSeen++) {
        if (!Terminated(p->szPath, sizeof(p->szPath)) || !Terminated(p->szReference, sizeof(p->szReference)) ||
            !Terminated(p->szPoolPath, sizeof(p->szPoolPath))) {
            return false;
        }
        for (const ORVARAIDLIST *r = p->pRaidList; r != nullptr; r = r->pNext) {
            if (r->pInfo != nullptr && (!Terminated(r->pInfo->szPath, sizeof(r->pInfo->szPath)) ||
                                        !Terminated(r->pInfo->szUuid, sizeof(r->pInfo->szUuid)))) {
                return false;
            }
        }
    }
    return nSeen == n;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    orvafuzz::RequireRoot();
    if (ORVASpaceTmpFolderCreate() != 0) {
        abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    orvafuzz::Input in(pData, cb);
    uint8_t sel = in.Byte();
    std::string text = in.Rest();
    const std::string file =
        orvafuzz::ScratchDir() + ((sel & 1) ? "/space_history_20240101_000000.xml" : "/space_mapping.xml");
    orvafuzz::WriteWhole(file, text.data(), text.size());

    ORVASPACEINFO *pList = nullptr;
    int n = ORVASpaceMapFileParse(file.c_str(), &pList);
    if (n < -1 || (n <= 0 && pList != nullptr) || (n > 0 && !Sound(pList, n))) {
        abort();
    }
    if (n > 0 && (sel & 2)) {
        // A map written from what was read keeps its spaces, in order.
        if (ORVASpaceMapFileWrite(pList) == 0) {
            ORVASPACEINFO *pAgain = nullptr;
            int nAgain = ORVASpaceMapFileParse(ORVA_SPACE_MAP_FILE, &pAgain);
            if (nAgain != n) {
                abort();
            }
            for (const ORVASPACEINFO *a = pList, *b = pAgain; a != nullptr; a = a->pNext, b = b->pNext) {
                if (strcmp(a->szPath, b->szPath) != 0) {
                    abort();
                }
            }
            ORVASpaceInfoFree(pAgain);
        }
        unlink(ORVA_SPACE_MAP_FILE);
    }
    ORVASpaceInfoFree(pList);
    unlink(file.c_str());
    return 0;
}
