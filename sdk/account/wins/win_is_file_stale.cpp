#include <sys/stat.h>
#include <time.h>

#include "orva/wins.h"

extern "C" int ORVAWinIsFileStale(const char *szPath)
{
    struct stat st;
    if (szPath == nullptr || stat(szPath, &st) != 0) {
        return 1;
    }
    // Unsigned: a file dated in the future counts stale too.
    const unsigned long age = static_cast<unsigned long>(time(nullptr)) - static_cast<unsigned long>(st.st_mtime);
    return age > ORVA_WIN_STALE_SECONDS ? 1 : 0;
}
