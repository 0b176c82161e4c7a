#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <syslog.h>
#include <unistd.h>

#include "novator/updt.h"
#include "orva/file.h"
#include "orva/ownfile.h"
#include "updt_mtd_buffer_internal.h"

namespace updt {

namespace {
constexpr long kSysMtdBuffer = 405;
}

int MtdBufferCall(long fReserve, const char *szSrc, int line)
{
    if (syscall(kSysMtdBuffer, fReserve) == 0) {
        return 0;
    }
    int err = errno;
    syslog(LOG_ERR, "%s:%d fail to malloc mtd driver buffer, error = %d, %s", szSrc, line, err, strerror(err));
    if (err == ENOSYS) {
        return 0;
    }
    // The rewrite would keep the owner of a file someone else put at the
    // "/tmp" name: only root's own (made when missing) is rewritten.
    const int fd = OLIBCFileOwnOpen(UPDT_MESSAGE_FILE, O_RDONLY | O_CREAT | O_NONBLOCK, 0644);
    if (fd >= 0) {
        close(fd);
        OLIBCFileSetKeyValue(UPDT_MESSAGE_FILE, UPDT_MESSAGE_KEY, "Please reboot the system and upgrade immediately.",
                             "%s=\"%s\"\n");
    }
    return -1;
}

}  // namespace updt
