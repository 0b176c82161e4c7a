/*
 * Parses the USB port mask from the factory defaults and keeps it in two file-level variables, so
 * that calls after a successful one do not read the file.
 */
#include <stdlib.h>

#include "external_internal.h"
#include "orva/errcheck.h"
#include "orva/file.h"

namespace {

constexpr char kDefaultsFile[] = "/etc.defaults/orvainfo.conf";
constexpr char kUsbPortKey[] = "usbportcfg";

bool g_fRead;
uint64_t g_ullMask;

}  // namespace

int ORVAExternalIUsbPortMask(uint64_t *pullMask)
{
    if (!g_fRead) {
        char szValue[65] = "";  // a hexadecimal text of at most 64 characters
        if (OLIBCFileGetKeyValue(kDefaultsFile, kUsbPortKey, szValue, sizeof(szValue), OLIB_FILE_KEY_FIRST) <= 0) {
            ORVA_LOG("Get %s key from %s Error", kUsbPortKey, kDefaultsFile);
            return -1;
        }
        // Base 16 needs no 0x prefix: "30" gives 48, which is bits 4 and 5.
        g_ullMask = strtoull(szValue, nullptr, 16);
        g_fRead = true;
    }
    *pullMask = g_ullMask;
    return 0;
}
