// Private helpers of the RAID module.
#ifndef ORVA_RAID_INTERNAL_H
#define ORVA_RAID_INTERNAL_H

#include <stddef.h>
#include <stdint.h>
#include <syslog.h>

#include "orva/raid.h"
#include "../storage_internal.h"

// Describing arrays is routine: its failures are logged at debug priority.
#define RAID_DLOG(fmt, ...) syslog(LOG_DEBUG, "%s:%d " fmt, ORVA_SRC, __LINE__ __VA_OPT__(,) __VA_ARGS__)

constexpr char kRaidMdadm[] = "/sbin/mdadm";

// Level code of an md level number; 0 for a level without code.
uint32_t ORVARaidILevelFromMd(int mdLevel);
// Level code of a level name of the examine report; RAID 5 for other names
// and for NULL.
uint32_t ORVARaidILevelFromName(const char *szName);

// The array-information request on fd: 0; -1 with 0x0600 (ENODEV) or
// 0x8000 (logged), errno kept.
int ORVARaidIIoctlInfo(int fd, mdu_array_info_t *pArray);
// The size request (bytes): 0; -1 with 0x0600 (ENODEV) or 0x8000 (logged).
int ORVARaidIIoctlSize(int fd, uint64_t *pcbSize);
// The failure of such a request, errno as the kernel left it: -1 with 0x0600
// (ENODEV) or 0x8000, logged at debug priority as from szSrc:line.
int ORVARaidIIoctlFail(const char *szSrc, int line);
// The member size of the array open at fd from sysfs ("component_size",
// KiB); 0 when it cannot be read.
uint64_t ORVARaidIComponentSizeGet(int fd);
// The "mdp" major of "/proc/devices", kept once found; -1 when not found.
int ORVARaidIMdpMajorGet(void);
// The "mdp" major in the text of "/proc/devices"; -1 when it names none.
int ORVARaidIMdpMajorParse(const char *szText);

// Fills *pSb from an examine report of cbOut bytes (raid_superblock_get):
// 1 when it holds a line, 0 when empty, -1 for a report that cannot be read.
int ORVARaidISuperblockParse(const char *szOut, size_t cbOut, ORVARAIDSB *pSb);

using orva::storage::ParseInt;

// Runs the program at szPath with its standard output caught in *pszOut
// (cbOut bytes, the caller frees it); as OLIBCProcExecIO.
int ORVARaidIExecOut(const char *szPath, char *const rgszArgv[], char **pszOut, size_t *pcbOut);

#endif
