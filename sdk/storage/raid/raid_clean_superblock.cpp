/*
 * Zeroes the RAID superblock on the listed "hd" partitions whose superblock carries the given
 * UUID. The names come from a grep of /proc/partitions, cut into lines here; a device without a
 * superblock or with another UUID is passed over. The first failed zeroing returns -1 with earlier
 * partitions already cleaned, while finding no match returns 0.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "orva/errcheck.h"
#include "orva/proc.h"
#include "raid_internal.h"

namespace {
// Lines are read as a 256-byte line buffer would take them.
constexpr size_t kLineMax = 255;
}  // namespace

extern "C" int ORVARaidCleanSuperblock(const RAID_INFO *pInfo, const char *szUuid)
{
    if (pInfo == nullptr || szUuid == nullptr) {
        ORVA_LOG("Bad parameters");
        return -1;
    }
    char *szOut = nullptr;
    size_t cbOut = 0;
    char *const rgszArgv[] = {const_cast<char *>("/bin/grep"), const_cast<char *>("hd"),
                              const_cast<char *>("/proc/partitions"), nullptr};
    if (ORVARaidIExecOut("/bin/grep", rgszArgv, &szOut, &cbOut) < 0) {
        ORVA_LOG("Failed to do '%s'", "/bin/grep hd /proc/partitions");
        return -1;
    }
    orva::ScopeExit freeOut([szOut] { free(szOut); });
    size_t off = 0;
    while (off < cbOut) {
        const char *pStart = szOut + off;
        const char *pEnd = static_cast<const char *>(memchr(pStart, '\n', cbOut - off));
        // The length includes the line feed; a last line without one runs to the end of the
        // output.
        size_t cbLine = pEnd != nullptr ? static_cast<size_t>(pEnd - pStart) + 1 : cbOut - off;
        // A longer line is taken in pieces: 300 bytes give one of 255, skipped below for lack of a
        // line feed, and one of 45.
        if (cbLine > kLineMax) {
            cbLine = kLineMax;
        }
        char szLine[kLineMax + 1];
        memcpy(szLine, pStart, cbLine);
        szLine[cbLine] = '\0';
        off += cbLine;
        char *pNewline = strchr(szLine, '\n');
        // The name runs from the first "hd" to the line feed, so "3 1 1048576 hda1" yields
        // "/dev/hda1".
        char *pName = strstr(szLine, "hd");
        if (pNewline == nullptr || pName == nullptr || pName > pNewline) {
            continue;
        }
        *pNewline = '\0';
        char szDev[64];
        // A cut name would name another partition.
        if (snprintf(szDev, sizeof(szDev), "/dev/%s", pName) >= static_cast<int>(sizeof(szDev))) {
            continue;
        }
        ORVARAIDSB sb;
        memset(&sb, 0, sizeof(sb));
        // The UUID is compared only after a positive result, when sb has been read from the
        // device.
        if (ORVARaidSuperblockGet(szDev, &sb) <= 0 || strcmp(sb.szUuid, szUuid) != 0) {
            continue;
        }
        if (ORVARaidZeroSuperblock(szDev) != 0) {
            ORVA_LOG("Failed to clean suerblock of '%s'", szDev);
            return -1;
        }
        ORVA_LOG("[Info] Clean RAID superblock on '%s'", szDev);
    }
    return 0;
}
