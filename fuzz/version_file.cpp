// The package's "VERSION" file and the installed "/etc.defaults/VERSION"
// as the upgrade tool reads them. Input: a selector byte, then the file.
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "fuzz_support.h"
#include "novator/updt.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    orvafuzz::RequireRoot();
    const std::string &dir = orvafuzz::ScratchDir();
    mkdir((dir + "/etc.defaults").c_str(), 0755);
    const char szInfo[] = "unique=\"orva_ppc_nas\"\n";
    orvafuzz::WriteWhole(dir + "/etc.defaults/orvainfo.conf", szInfo, strlen(szInfo));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    orvafuzz::Input in(pData, cb);
    uint8_t sel = in.Byte();
    std::string content = in.Rest();
    const std::string &dir = orvafuzz::ScratchDir();

    int status = 0;
    PATCHVERSION patch;
    memset(&patch, 0, sizeof(patch));
    SYSVERSION sys;
    memset(&sys, 0, sizeof(sys));
    if (sel & 1) {
        orvafuzz::WriteWhole(dir + "/etc.defaults/VERSION", content.data(), content.size());
        if (UPDTReadSystemVersion(dir.c_str(), &sys, &status) != 0 && status != 6 && status != 8) {
            abort();
        }
    } else {
        orvafuzz::WriteWhole(dir + "/VERSION", content.data(), content.size());
        if (UPDTReadPatchVersion(dir.c_str(), &patch, &status) == 0) {
            // A version taken is one the run can work with.
            if (patch.version <= 99 || patch.buildnumber == 0 || patch.extractsize < 0 ||
                patch.packageextractsize < 0) {
                abort();
            }
        } else if (status != 7 && status != 9) {
            abort();
        }
    }
    return 0;
}
