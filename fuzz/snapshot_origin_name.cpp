// A space reference turned into its snapshot-origin name and device: either
// both or neither, the name always "vol<n>-origin" with n of 1 or more that
// reads back as the reference's number.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "fuzz_support.h"
#include "orva/storage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    orvafuzz::Input in(pData, cb);
    std::string reference = in.Text();
    char *szName = ORVASpaceSnapshotOriginNameGet(reference.c_str());
    char *szDev = ORVASpaceSnapshotOriginDevGet(reference.c_str());
    if ((szName == nullptr) != (szDev == nullptr)) {
        abort();
    }
    if (szName != nullptr) {
        int n = 0;
        char szTail[16] = {};
        if (sscanf(szName, "vol%d%15s", &n, szTail) != 2 || n < 1 || strcmp(szTail, "-origin") != 0 ||
            strcmp(szDev + strlen("/dev/mapper/"), szName) != 0 || strncmp(reference.c_str(), "/volume", 7) != 0 ||
            atoi(reference.c_str() + 7) != n) {
            abort();
        }
    }
    ORVASpaceSnapshotOriginNameFree(szName);
    ORVASpaceSnapshotOriginNameFree(szDev);
    return 0;
}
