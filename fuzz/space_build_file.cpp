// The building files "/tmp/space/space_building_<pid>_<n>" as the space
// records read them. Input: a selector byte, a file name, a line feed, then
// the file's key=value text. The first file carries this process's pid, so
// its builder is alive and it is read; the named one may be anything.
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "fuzz_support.h"
#include "orva/space.h"

namespace {

const std::string kDir = "/tmp/space/";

bool Terminated(const char *sz, size_t cb)
{
    return memchr(sz, '\0', cb) != nullptr;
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
    std::string name = in.Text();
    std::string text = in.Rest();

    const std::string own = kDir + "space_building_" + std::to_string(getpid()) + "_" + std::to_string(sel);
    orvafuzz::WriteWhole(own, text.data(), text.size());
    // A file of a builder that is gone (no pid reaches 2^31-1) is deleted
    // by a listing that succeeds.
    const std::string dead = kDir + "space_building_2147483647_1";
    if (sel & 1) {
        orvafuzz::WriteWhole(dead, "pid=2147483647\n", 15);
    }
    std::string other;
    if (!name.empty() && name.find('/') == std::string::npos && name != "." && name != ".." && name.size() < 200) {
        other = kDir + name;
        if (other != own && other != dead) {
            orvafuzz::WriteWhole(other, text.data(), text.size());
        } else {
            other.clear();
        }
    }

    ORVABUILDFILE *pList = nullptr;
    int ret = ORVASpaceBuildFileGet(&pList);
    if (ret == 0) {
        for (const ORVABUILDFILE *p = pList; p != nullptr; p = p->pNext) {
            if (!Terminated(p->szPath, sizeof(p->szPath)) || !Terminated(p->szPoolPath, sizeof(p->szPoolPath)) ||
                p->pslDisks == nullptr || p->pslBuildingDevices == nullptr) {
                abort();
            }
        }
    } else if (ret != -1 || pList != nullptr) {
        abort();
    }
    ORVASpaceBuildFileObjectFree(pList);
    struct stat st;
    if (ret == 0 && (sel & 1) && stat(dead.c_str(), &st) == 0) {
        abort();
    }
    unlink(own.c_str());
    unlink(dead.c_str());
    if (!other.empty()) {
        unlink(other.c_str());
    }
    return 0;
}
