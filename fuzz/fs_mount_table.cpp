// The mount table ("/proc/mounts") as the file-system information reads
// it, and the format-progress file. Input: a selector byte, a device name,
// a line feed, then the table.
#include <stdlib.h>
#include <string.h>
#include <stdio.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "fuzz_support.h"
#include "orva/fs.h"
#include "orva/list.h"

namespace {

const char kTable[] = "/.sandbox/fuzz.mounts";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    orvafuzz::RequireRoot();
    // The table file stands for this process's own mount table.
    orvafuzz::WriteWhole(kTable, "", 0);
    if (mount(kTable, "/proc/self/mounts", nullptr, MS_BIND, nullptr) != 0) {
        perror("bind over /proc/self/mounts");
        abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    orvafuzz::Input in(pData, cb);
    uint8_t sel = in.Byte();
    std::string dev = in.Text();
    std::string table = in.Rest();
    orvafuzz::WriteWhole(kTable, table.data(), table.size());

    OLIBSZLIST *pslPaths = OLIBCSzListAlloc(512);
    ORVAFSENUMFILTER filter = {(sel & 1) ? "/volume" : nullptr, static_cast<uint32_t>((sel >> 1) & 3)};
    if (ORVAFSPathEnum(&filter, &pslPaths) == 0) {
        OLIBCSzListPush(&pslPaths, "/tmp");
        ORVAFSINFO **rgpInfo = nullptr;
        int n = FSInfoGetAll(pslPaths, &rgpInfo);
        if (n >= 0) {
            int nSeen = 0;
            for (int i = 0; i < pslPaths->nItem; i++) {
                nSeen += rgpInfo[i] != nullptr;
                FSInfoFree(rgpInfo[i]);
            }
            free(rgpInfo);
            if (nSeen != n) {
                abort();
            }
        }
    }
    OLIBCSzListFree(pslPaths);

    ORVAFSINFO *pInfo = nullptr;
    if (FSInfoGet("/tmp", &pInfo) == 1) {
        FSInfoFree(pInfo);
    }
    ORVAFSHasMountPoint((sel & 8) ? "/volume1" : "/");
    char szDev[64];
    ORVAFSVolPathToDevPath((sel & 16) ? "/volume1/photo" : "/volumeUSB1/usbshare", szDev, sizeof(szDev));

    // The first line of the table as a format-progress file.
    std::string progress = dev.empty() ? "sda1" : dev;
    char szName[160];
    if (progress.find('/') == std::string::npos && progress.size() < 100) {
        snprintf(szName, sizeof(szName), "/tmp/mkfs.progress.%s", progress.c_str());
        orvafuzz::WriteWhole(szName, table.data(), table.size());
        uint64_t ullDone = 0, ullTotal = 0;
        ORVAFSMkfsStatusGet(progress.c_str(), &ullDone, &ullTotal);
        unlink(szName);
    }
    return 0;
}
