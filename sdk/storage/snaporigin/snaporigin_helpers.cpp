/*
 * Parses volume references and runs dmsetup for snapshot-origin devices. When a device is given,
 * its table line is built here and fed to the command on standard input.
 */
#include <ctype.h>
#include <inttypes.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "orva/errcheck.h"
#include "orva/proc.h"
#include "snaporigin_internal.h"

namespace orva::snaporigin {

int VolumeNumber(const char *szReference)
{
    static const char kPrefix[] = "/volume";
    if (szReference == nullptr || strncmp(szReference, kPrefix, sizeof(kPrefix) - 1) != 0) {
        return -1;
    }
    const char *p = szReference + sizeof(kPrefix) - 1;
    // At least one digit must follow the prefix, so a bare "/volume" is refused.
    if (!isdigit(static_cast<unsigned char>(*p))) {
        return -1;
    }
    long n = 0;
    for (; isdigit(static_cast<unsigned char>(*p)); p++) {
        n = n * 10 + (*p - '0');
        if (n > INT_MAX) {
            return -1;
        }
    }
    // The digits must run to the end: "/volume12" gives 12, while "/volume12/a" and "/volume0"
    // give -1.
    return *p == '\0' && n >= 1 ? static_cast<int>(n) : -1;
}

int DmsetupRun(const char *szOp, const char *szName, const char *szDevice)
{
    OLIBPROCIO io = OLIBPROCIO_INIT;
    // Declared outside the block below because io keeps a pointer into it until the command has
    // run.
    std::string table;
    if (szDevice != nullptr) {
        for (const char *p = szDevice; *p != '\0'; p++) {
            if (isspace(static_cast<unsigned char>(*p)) || iscntrl(static_cast<unsigned char>(*p))) {
                ORVA_LOG("bad device path [%s]", szDevice);
                return -1;
            }
        }
        char szLine[512];
        // The line reads start sector, length, target type, device.
        snprintf(szLine, sizeof(szLine), "0 %lld snapshot-origin %s\n",
                 static_cast<long long>(ORVASpaceSnapshotOriginSizeGet(szDevice)), szDevice);
        table = szLine;
        io.pvStdin = table.data();
        io.cbStdin = table.size();
    }
    char *rgszArgv[] = {const_cast<char *>("dmsetup"), const_cast<char *>(szOp), const_cast<char *>(szName),
                        nullptr};
    return OLIBCProcExecIO(ORVA_DMSETUP_PATH, rgszArgv, &io);
}

}  // namespace orva::snaporigin
