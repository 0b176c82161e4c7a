// Paths of shared folders handed to the volume look-up (requests, settings).
#include <stdlib.h>
#include <string.h>

#include <string>

#include "fuzz_support.h"
#include "orva/volume.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    orvafuzz::RequireRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    std::string path(reinterpret_cast<const char *>(pData), cb);
    ORVAVOLINFOLIST info;
    memset(&info, 0xA5, sizeof(info));
    ORVAVOLINFOLIST *pMarker = &info;
    info.pNext = pMarker;
    int r = ORVAMountVolInfoGet(path.c_str(), &info);
    if (r != 0 && r != -1) {
        abort();
    }
    if (info.pNext != pMarker) {
        abort();  // the caller's next is never written
    }
    if (r == 0) {
        // The volume found holds the path: its mount point ends inside its
        // buffer and begins the path.
        if (memchr(info.szMountPoint, '\0', sizeof(info.szMountPoint)) == nullptr ||
            memchr(info.szDevice, '\0', sizeof(info.szDevice)) == nullptr ||
            strncmp(path.c_str(), info.szMountPoint, strlen(info.szMountPoint)) != 0) {
            abort();
        }
    }
    return 0;
}
