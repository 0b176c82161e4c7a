#include <fcntl.h>
#include <unistd.h>

#include "orva/domain.h"
#include "orva/errcheck.h"
#include "orva/file.h"

extern "C" int WINIState1Set(const char *szKey, const char *szValue)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != szKey && ((void *)0) != szValue, -1);
    // The file holds the latest state only: emptied before the key is set.
    const int fd = open(ORVA_WIN_STATE_FILE, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return -1;
    }
    close(fd);
    return OLIBCFileSetKeyValue(ORVA_WIN_STATE_FILE, szKey, szValue, OLIB_FILE_LINE_FORMAT) == 1 ? 0 : -1;
}
