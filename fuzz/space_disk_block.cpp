// The space block at byte 20480 of a member disk. Input: a selector byte,
// then the bytes from byte 20480 of "/dev/hdb" on (the disk ends with them).
// A block read is written back in version 4 and must read back the same.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>

#include "fuzz_support.h"
#include "orva/space.h"
#include "orva/list.h"

namespace {

const char kDisk[] = "/dev/hdb";
const size_t kAt = 20480;

bool Terminated(const char *sz, size_t cb)
{
    return memchr(sz, '\0', cb) != nullptr;
}

std::string ReadWhole(const char *szFile)
{
    std::string s;
    FILE *pf = fopen(szFile, "rb");
    if (pf == nullptr) {
        abort();
    }
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), pf)) > 0) {
        s.append(buf, n);
    }
    fclose(pf);
    return s;
}

bool IsReset(const ORVA_BLOCK *p)
{
    return p->szMagic[0] == '\0' && p->version == 4 && p->spaceType == 0 && p->szReference[0] == '\0' &&
           p->fHasVg == 0 && p->szVgPath[0] == '\0' && p->pslRaidUuids != nullptr && p->pslRaidUuids->nItem == 0;
}

bool SameFields(const ORVA_BLOCK *a, const ORVA_BLOCK *b)
{
    if (a->spaceType != b->spaceType || strcmp(a->szReference, b->szReference) != 0 ||
        strcmp(a->szUuid, b->szUuid) != 0 || strcmp(a->szDescription, b->szDescription) != 0 ||
        a->opaque != b->opaque || a->fHasVg != b->fHasVg || strcmp(a->szVgPath, b->szVgPath) != 0 ||
        strcmp(a->szVgUuid, b->szVgUuid) != 0 || a->designedPVCount != b->designedPVCount ||
        a->pslRaidUuids->nItem != b->pslRaidUuids->nItem) {
        return false;
    }
    for (int i = 0; i < a->pslRaidUuids->nItem; i++) {
        if (strcmp(a->pslRaidUuids->item[i], b->pslRaidUuids->item[i]) != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    orvafuzz::RequireRoot();
    // Ports as a unit with internal disks "hd*".
    mkdir("/etc.defaults", 0755);
    orvafuzz::WriteWhole("/etc.defaults/orvainfo.conf", "usbportcfg=\"0xe\"\n", 17);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    orvafuzz::Input in(pData, cb);
    uint8_t sel = in.Byte();
    std::string disk(kAt, '\0');
    disk += in.Rest();
    orvafuzz::WriteWhole(kDisk, disk.data(), disk.size());

    ORVA_BLOCK *pBlock = ORVASpaceBlockAlloc();
    ORVA_BLOCK *pAgain = ORVASpaceBlockAlloc();
    if (pBlock == nullptr || pAgain == nullptr) {
        abort();
    }
    int ret = ORVASpaceDiskBlockGet((sel & 1) ? "/dev/hdb3" : kDisk, pBlock);
    if (ret == 1) {
        if (pBlock->version < 1 || pBlock->version > 4 || strcmp(pBlock->szMagic, ORVA_SPACE_BLOCK_MAGIC) != 0 ||
            !Terminated(pBlock->szReference, sizeof(pBlock->szReference)) ||
            !Terminated(pBlock->szUuid, sizeof(pBlock->szUuid)) ||
            !Terminated(pBlock->szDescription, sizeof(pBlock->szDescription)) ||
            !Terminated(pBlock->szVgPath, sizeof(pBlock->szVgPath)) ||
            !Terminated(pBlock->szVgUuid, sizeof(pBlock->szVgUuid)) || pBlock->pslRaidUuids->nItem > 172) {
            abort();
        }
        // What was read can be written and reads back unchanged.
        OLIBSZLIST *pslDisks = OLIBCSzListAlloc(64);
        OLIBCSzListPush(&pslDisks, "/dev/hdb3");
        // Older versions hold up to 172 uuids, the version written 162: a
        // longer list is refused before the disk is touched.
        if (pBlock->pslRaidUuids->nItem > 162) {
            if (ORVASpaceDiskBlockSet(pslDisks, pBlock) != -1 || ReadWhole(kDisk) != disk) {
                abort();
            }
        } else if (ORVASpaceDiskBlockSet(pslDisks, pBlock) != 0 || ORVASpaceDiskBlockGet(kDisk, pAgain) != 1 ||
                   pAgain->version != 4 || !SameFields(pBlock, pAgain)) {
            abort();
        }
        OLIBCSzListFree(pslDisks);
    } else if ((ret != 0 && ret != -1) || !IsReset(pBlock)) {
        // Nothing half read is handed out.
        abort();
    }
    ORVASpaceBlockFree(pBlock);
    ORVASpaceBlockFree(pAgain);
    return 0;
}
