/*
 * Sorts a share name into a class by a chain of tests in which the first match wins. External-disk
 * names get 0x10 or 0x8 together with 0x2, reserved names 2, names of supported services 1, other
 * names 0 and null -1.
 */
#include <string.h>

#include "orva/conf.h"
#include "orva/share.h"

extern "C" int ShareNameTypeGet(const char *szName)
{
    if (szName == nullptr) {
        return -1;
    }
    if (strncmp(szName, "satashare", 9) == 0 || strcmp(szName, "satabackup") == 0) {
        return 0x10 | 0x2;
    }
    if (strncmp(szName, "usbshare", 8) == 0 || strcmp(szName, "usbbackup") == 0) {
        return 0x8 | 0x2;
    }
    // Without internal disks, the remaining names get 8, before reserved or service names are
    // looked at.
    if (OLIBCINFOMaxDisksGet() == 0) {
        return 8;
    }
    if (strcmp(szName, "home") == 0 || strcmp(szName, "homes") == 0 || strcmp(szName, "printers") == 0 ||
        strcmp(szName, "global") == 0) {
        return 2;
    }
    // "a@b" is reserved, while "@a@" passes on.
    if (strchr(szName, '@') != nullptr && !ShareNameIsAtForm(szName)) {
        return 2;
    }
    if (strcmp(szName, "lost+found") == 0 || strcmp(szName, ".") == 0 || strcmp(szName, "..") == 0) {
        return 2;
    }
    const struct {
        const char *szName;
        int bits;
    } rgServices[] = {
        {"web", 1}, {"music", 4 | 32}, {"video", 4}, {"photo", 2}, {"NetBackup", 8}, {"surveillance", 16},
    };
    for (const auto &service : rgServices) {
        if (strcmp(szName, service.szName) != 0) {
            continue;
        }
        // One supported bit is enough: music has 4 | 32, so 4 is asked first, then 32.
        for (int bit = 1; bit <= 32; bit <<= 1) {
            if ((service.bits & bit) != 0 && ShareServiceSupported(bit)) {
                return 1;
            }
        }
        return 0;
    }
    return 0;
}
