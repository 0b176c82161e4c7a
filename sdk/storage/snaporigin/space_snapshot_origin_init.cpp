#include <fcntl.h>
#include <unistd.h>

#include "orva/errcheck.h"
#include "orva/ownfile.h"
#include "orva/proc.h"
#include "snaporigin_internal.h"

extern "C" int ORVASpaceSnapshotOriginInit(int /*mode*/)
{
    // Only root's own marker counts: anyone may put a name in "/tmp".
    if (OLIBCFileOwnExists(ORVA_SNAPSHOT_ORIGIN_MARKER) == 1) {
        return 0;
    }
    // Names left by an earlier boot; the marker makes this happen once.
    if (OLIBCProcSystem("rm -rf /dev/mapper/vol*-origin") == 0) {
        int fd = open(ORVA_SNAPSHOT_ORIGIN_MARKER, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0) {
            close(fd);
        }
    }
    return 0;
}
