/*
 * Answers 1 only if the admin cache is root's regular file with a single link and no write bit for
 * group or others; lstat keeps a symlink from passing as its target.
 */
#include <sys/stat.h>

#include "groupadmin_internal.h"

int GroupAdminCacheTrusted(void)
{
    struct stat st;
    if (lstat(ORVA_ADMIN_CACHE, &st) != 0) {
        return 0;
    }
    return S_ISREG(st.st_mode) && st.st_uid == 0 && st.st_nlink == 1 && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 ? 1 : 0;
}
