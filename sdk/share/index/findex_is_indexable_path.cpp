#include <ctype.h>
#include <string.h>

#include "index_internal.h"

namespace {
// The index's own files and folders, and the Mac finder's.
constexpr const char *kNeverQueued[] = {
    "/@eaDir", "/" ORVA_FINDEX_DB_NAME, "/" ORVA_FINDEX_QUEUE_NAME, "/.ORVAKPBDB", "/.DS_Store",
};
}  // namespace

int FIndexIsIndexablePath(const char *szPath)
{
    if (szPath == nullptr || strncmp(szPath, "/volume", 7) != 0) {
        return 0;
    }
    // "/volume<N>/" and something after it: the volume root is no file.
    size_t i = 7;
    while (isdigit(static_cast<unsigned char>(szPath[i]))) {
        i++;
    }
    if (i == 7 || szPath[i] != '/' || szPath[i + 1] == '\0') {
        return 0;
    }
    for (const char *szName : kNeverQueued) {
        if (strstr(szPath, szName) != nullptr) {
            return 0;
        }
    }
    return 1;
}
