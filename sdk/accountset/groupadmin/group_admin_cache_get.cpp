#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "orva/file.h"
#include "orva/ownfile.h"
#include "groupadmin_internal.h"

int GroupAdminCacheGet(const char *szUser)
{
    // A name holding "=" would be read as another key.
    if (szUser == nullptr || strchr(szUser, '=') != nullptr) {
        return -1;
    }
    // Only root's own file at the "/tmp" name, read through the descriptor
    // that was checked: a link, a FIFO or someone else's file is never read.
    char szName[32];
    const int fd = OLIBCFileOwnOpenRead(ORVA_ADMIN_CACHE, szName, sizeof(szName));
    if (fd < 0) {
        return -1;
    }
    struct stat st;
    char szValue[128];
    const bool fRead = fstat(fd, &st) == 0 && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 &&
                       OLIBCFileGetKeyValue(szName, szUser, szValue, sizeof(szValue), OLIB_FILE_KEY_FIRST) > 0;
    close(fd);
    if (!fRead) {
        return -1;
    }
    const char *pComma = strchr(szValue, ',');
    const time_t now = time(nullptr);
    if (pComma == nullptr || now == static_cast<time_t>(-1)) {
        return -1;
    }
    const long long when = atoll(pComma + 1);
    // A time ahead of the clock would never expire.
    if (when < static_cast<long long>(now) - GROUP_ADMIN_CACHE_TTL || when > static_cast<long long>(now)) {
        return -1;
    }
    return szValue[0] == '1' ? 1 : 0;
}
