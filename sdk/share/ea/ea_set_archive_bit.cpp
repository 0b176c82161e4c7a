/*
 * Sets the SMB archive bit of a file through a descriptor opened on it. EASetArchiveBit opens the
 * path's folder with EAName and hands folder and name to EAISetArchiveBitAt.
 */
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ea_copy_internal.h"
#include "ea_internal.h"
#include "orva/ea.h"
#include "orva/errcheck.h"
#include "orva/smbattr.h"

// Gives -1 when the entry cannot be opened, else ORVASmbArchiveSet's result.
int EAISetArchiveBitAt(int fdDir, const char *szName)
{
    // A planted link is not followed, and a FIFO does not block the caller.
    const int fd = openat(fdDir, szName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    const int ret = ORVASmbArchiveSet(fd);
    close(fd);
    return ret;
}

extern "C" int EASetArchiveBit(const char *szPath)
{
    if (szPath == nullptr) {
        return -1;
    }
    EAName entry;
    return entry.Open(szPath) < 0 ? -1 : EAISetArchiveBitAt(entry.fd, entry.szName);
}

