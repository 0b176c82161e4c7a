/*
 * Gives 1 when the real sysfs path of a disk begins with the path on the first line of
 * kCardReader, and 0 otherwise, failures included.
 */
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "orva/errcheck.h"
#include "orva/usb.h"
#include "usb_internal.h"

using namespace orva::usb;

extern "C" int ORVAUSBIsCardReader(const char *szDisk)
{
    // A "/" in the name could lead the path below out of /sys/block.
    if (szDisk == nullptr || strchr(szDisk, '/') != nullptr) {
        return 0;
    }
    char szLink[PATH_MAX];
    if (snprintf(szLink, sizeof(szLink), "/sys/block/%s/device", szDisk) >= static_cast<int>(sizeof(szLink))) {
        return 0;
    }
    char szReal[PATH_MAX];
    if (realpath(szLink, szReal) == nullptr) {
        return 0;
    }
    FILE *fp = TableOpen(kCardReader);
    if (fp == nullptr) {
        return 0;
    }
    char szReader[PATH_MAX];
    bool fRead = fgets(szReader, sizeof(szReader), fp) != nullptr;
    fclose(fp);
    if (!fRead) {
        return 0;
    }
    szReader[strcspn(szReader, "\n")] = '\0';
    // An empty line would make every disk the reader.
    if (szReader[0] == '\0') {
        return 0;
    }
    // The table's path is compared without "/sys": "/sys/devices/a" is matched as "/devices/a".
    const char *szDevice = strncmp(szReal, "/sys", 4) == 0 ? szReal + 4 : szReal;
    return strncmp(szDevice, szReader, strlen(szReader)) == 0 ? 1 : 0;
}
