/*
 * Decides whether a name is an AppleDouble side file with an owner beside it. The checks go from
 * the prefix to the file's type and magic number, then to the owner, and each stage has its own
 * result: -2, -3 or -4, with 0 when all hold. The path form opens the parent folder and leaves the
 * rest to EAICheckADFile.
 */
#include <endian.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ea_internal.h"
#include "orva/ea.h"
#include "orva/errcheck.h"

int EAICheckADFile(int fdDir, const char *szName)
{
    if (strncmp(szName, ORVA_EA_AD_PREFIX, 2) != 0) {
        return -2;
    }
    // Users write these files: a link or a FIFO planted here is not a side
    // file, and is neither followed nor waited on.
    int fd = openat(fdDir, szName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return -3;
    }
    struct stat st;
    uint32_t magic = 0;
    // The type is tested before the read, so only a regular file is read. The magic number is
    // stored big-endian.
    bool fValid = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && pread(fd, &magic, 4, 0) == 4 &&
                  be32toh(magic) == ORVA_EA_AD_MAGIC;
    close(fd);
    if (!fValid) {
        return -3;
    }
    if (szName[2] == '\0') {
        return -4;
    }
    // The owner has the same name without the prefix. A symbolic link counts as an owner even if
    // its target is gone.
    return fstatat(fdDir, szName + 2, &st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : -4;
}

extern "C" int ORVAEACheckADFile(const char *szPath)
{
    ORVA_CHECK_ARG_QUIET(szPath != nullptr && szPath[0] != '\0', -1);
    const char *pSlash = strrchr(szPath, '/');
    const char *szName = pSlash == nullptr ? szPath : pSlash + 1;
    if (strncmp(szName, ORVA_EA_AD_PREFIX, 2) != 0) {
        return -2;
    }
    const int fdDir = EAIOpenParentDir(szPath, &szName);
    if (fdDir < 0) {
        return -3;
    }
    const int ret = EAICheckADFile(fdDir, szName);
    close(fdDir);
    return ret;
}
