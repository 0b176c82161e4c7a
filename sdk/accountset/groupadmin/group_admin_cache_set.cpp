#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <sys/stat.h>
#include <unistd.h>

#include "orva/file.h"
#include "orva/ownfile.h"
#include "groupadmin_internal.h"

void GroupAdminCacheSet(const char *szUser, int answer)
{
    if (szUser == nullptr || (answer != 0 && answer != 1) || strchr(szUser, '=') != nullptr) {
        return;
    }
    const time_t now = time(nullptr);
    if (now == static_cast<time_t>(-1)) {
        return;
    }
    // The rewrite keeps the owner and mode of the file it replaces: a file
    // planted in "/tmp" goes first, so the new one is root's own. Root's own
    // file is made at the name before the rewrite reads it: what is planted
    // again meanwhile (a FIFO would stop the read for ever) is refused, and
    // root's entry in the sticky "/tmp" stays until root replaces it.
    struct stat st;
    if (lstat(ORVA_ADMIN_CACHE, &st) == 0 && GroupAdminCacheTrusted() != 1) {
        unlink(ORVA_ADMIN_CACHE);
    }
    const int fd = OLIBCFileOwnOpen(ORVA_ADMIN_CACHE, O_RDONLY | O_CREAT | O_NONBLOCK, 0644);
    if (fd < 0) {
        return;
    }
    close(fd);
    char szValue[64];
    snprintf(szValue, sizeof(szValue), "%d,%lld", answer, static_cast<long long>(now));
    OLIBCFileSetKeyValue(ORVA_ADMIN_CACHE, szUser, szValue, OLIB_FILE_LINE_FORMAT);
}
