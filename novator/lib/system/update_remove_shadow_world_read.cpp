#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <initializer_list>

#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/errcheck.h"

extern "C" int UpdateRemoveShadowWorldRead(void)
{
    for (const char *szFile : {"/usr/orva/etc/private/smbpasswd", "/etc/shadow"}) {
        // Changed through the file itself, so that a link standing at the
        // path never hands its target's mode over.
        const int fd = open(szFile, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        struct stat st;
        if (fstat(fd, &st) == 0 && (st.st_mode & 07) != 0) {
            fchmod(fd, st.st_mode & 07777 & ~static_cast<mode_t>(07));
        }
        close(fd);
    }
    ORVA_LOG("%s", "UpdateRemoveShadowWorldRead");
    return 0;
}
