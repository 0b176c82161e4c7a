/*
 * Lists the disks present behind one kind of port. A bit mask gives the candidate letters, and a
 * name is added to the caller's list only when its device node opens. Internal ports use a fixed
 * mask of one disk, USB ports the mask from ORVAExternalIUsbPortMask. The whole list is sorted at
 * the end, including names it held before.
 */
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include "external_internal.h"
#include "orva/errcheck.h"
#include "orva/external.h"

extern "C" int ORVAExternalDiskPortEnum(int portKind, OLIBSZLIST **ppslNames)
{
    if (ppslNames == nullptr || *ppslNames == nullptr) {
        ORVA_LOG("device name list can not be NULL");
        return -1;
    }
    uint64_t ullUsbMask = 0;
    if (ORVAExternalIUsbPortMask(&ullUsbMask) != 0) {
        return -1;
    }
    uint64_t ullMask = 0;
    const char *szFormat = nullptr;
    if (portKind == ORVA_PORT_INTERNAL) {
        ullMask = 1;
        szFormat = "hd%c";
    } else if (portKind == ORVA_PORT_USB) {
        ullMask = ullUsbMask;
        szFormat = "sd%c";
    } else {
        ORVA_LOG("disk port type doesn't exist");
        return -1;
    }
    // Bit i stands for the disk letter 'a' + i.
    for (unsigned i = 0; i < 64 && (ullMask >> i) != 0; i++) {
        // A USB mask of 0x5 tries sda and sdc and passes over sdb.
        if (((ullMask >> i) & 1) == 0) {
            continue;
        }
        char szName[8];
        char szPath[16];
        snprintf(szName, sizeof(szName), szFormat, 'a' + i);
        snprintf(szPath, sizeof(szPath), "/dev/%s", szName);
        // Opening is the test of presence: the descriptor is closed at once, and a letter whose
        // node does not open is skipped without an error.
        int fd = open(szPath, O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        close(fd);
        if (OLIBCSzListPush(ppslNames, szName) < 0) {
            return -1;
        }
    }
    OLIBCSzListSort(*ppslNames, OLIB_LIST_SORT_STR);
    return 0;
}
