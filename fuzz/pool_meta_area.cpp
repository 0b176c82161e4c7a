// The reserved metadata area of a pool as the pool-metadata functions read
// and change it. Input: the area's bytes verbatim. Every reader runs; then a
// record is added and deleted, and must be found in between.
#include <fcntl.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "fuzz_support.h"
#include "orva/hash.h"
#include "orva/list.h"
#include "orva/space.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    orvafuzz::RequireRoot();
    static bool s_fDir = false;
    if (!s_fDir) {
        mkdir("/dev/vg1", 0755);
        s_fDir = true;
    }
    orvafuzz::WriteWhole("/dev/vg1/orva_vg_reserved_area", pData, cb);

    OLIBSZHASH *pHash = OLIBCSzHashAlloc(1024);
    if (ORVASpacePoolMetaEnum("/dev/vg1", &pHash) == 0) {
        OLIBSZLIST *pKeys = OLIBCSzListAlloc(128);
        if (OLIBCSzHashEnumKey(pHash, &pKeys) >= 0) {
            for (int i = 0; i < pKeys->nItem; i++) {
                const char *szKey = OLIBCSzListGet(pKeys, i);
                if (strlen(szKey) >= ORVA_POOL_META_TEXT_SIZE + 1 ||
                    strlen(OLIBCSzHashGetValue(pHash, szKey)) > ORVA_POOL_META_TEXT_SIZE) {
                    abort();
                }
            }
        }
        OLIBCSzListFree(pKeys);
    }
    OLIBCSzHashFree(pHash);

    char sz[32];
    ORVAPOOLMETAPAIR byKey = {"iscsi_0", nullptr};
    ORVAPOOLMETAPAIR byValue = {nullptr, "iqn.example:t0"};
    ORVASpacePoolMetaGet("/dev/vg1", &byKey, sz, sizeof(sz));
    ORVASpacePoolMetaGet("/dev/vg1", &byValue, sz, sizeof(sz));
    char szRef[64];
    uint32_t kind = 0;
    ORVAPOOLLVPARSE ctx = {nullptr, "iscsi_0", "/dev/vg1"};
    ORVASpacePoolLvNameParse(&ctx, szRef, sizeof(szRef), &kind);

    ORVAPOOLMETA meta = {};
    ORVAPOOLMETAOPS ops = {};
    if (ORVASpacePoolMetaOpen("/dev/vg1", O_RDWR, &meta, &ops) == 0) {
        // Areas whose count runs far past the file make every walk fail.
        if (ops.pfnAdd(&meta, "fuzz_key", "fuzz value") == 0) {
            char szOut[32] = "";
            if (ops.pfnValueGet(&meta, "fuzz_key", szOut, sizeof(szOut)) != 1 || strcmp(szOut, "fuzz value") != 0 ||
                ops.pfnDelete(&meta, "fuzz_key") != 1 || ops.pfnValueGet(&meta, "fuzz_key", szOut, sizeof(szOut)) != 0) {
                abort();
            }
        }
        ORVASpacePoolMetaClose(&meta);
    }
    return 0;
}
