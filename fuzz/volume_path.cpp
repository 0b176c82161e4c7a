// Volume paths from options, requests and settings.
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
    ORVAVOLPATH vol;
    memset(&vol, 0xA5, sizeof(vol));
    int r = ORVAVolumePathParse(path.c_str(), &vol);
    if (r == 1) {
        // A volume path names one kind and a number that is not negative.
        if (vol.number < 0 || (vol.kind & (vol.kind - 1)) != 0 || vol.kind == 0 ||
            strncmp(path.c_str(), "/volume", 7) != 0) {
            abort();
        }
    } else if (r != 0) {
        abort();
    }
    return 0;
}
