/*
 * Passes a request word to the board driver and returns its answer; request -1, a failed open and
 * a refused request give 0.
 */
#include <unistd.h>

#include "orva/power.h"
#include "power_internal.h"

extern "C" int ORVABiosAutoPowerOnGet(int request)
{
    if (request == -1) {
        return 0;
    }
    PowerBiosAutoPowerOn rec = {static_cast<uint32_t>(request), 0};
    int fd = ORVABiosOpen();
    if (fd >= 0) {
        if (ioctl(fd, ORVA_BIOS_IOC_AUTO_POWER_ON, &rec) != 0) {
            rec.answer = 0;
        }
        close(fd);
    }
    return static_cast<int>(rec.answer);
}
