/*
 * Turns the driver's partition table into flash-directory records, so that the other stages can
 * work from the same record type on this flash. The driver reports sizes and data lengths; names
 * come from the normal layout by position, and bases are summed up here.
 */
#include <errno.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "flash_internal.h"
#include "orva/errcheck.h"

extern "C" int UPDTMSysGetPartitionInfo(ORVA_FIS_RECORD *pRecords, int nRecords)
{
    if (pRecords == nullptr || nRecords < UPDT_MSYS_PARTS) {
        UPDT_FUNC_LOG("parameter error ");
        return -1;
    }
    int fd = open(UPDT_MSYS_DEVICE, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        UPDT_FUNC_LOG("fail to open /dev/mtd0, errno = %d", errno);
        return -1;
    }
    orva::ScopeExit closeFd([fd] { close(fd); });
    UPDTMSYSPARTTABLE table;
    memset(&table, 0, sizeof(table));
    if (ioctl(fd, UPDT_MSYS_GET_PARTITIONS, &table) < 0) {
        UPDT_FUNC_LOG("fail to get partition information, errno = %d", errno);
        return -1;
    }
    // Each partition starts where the ones before it end.
    uint64_t base = 0;
    // Sizes of 16384 and 32768 bytes, for example, give bases 0 and 16384, and 49152 for the third
    // partition.
    for (int i = 0; i < UPDT_MSYS_PARTS; i++) {
        // The sum is 64 bits wide, so an end beyond the record's 32-bit range is caught, not
        // wrapped.
        if (base + table.part[i].size > UINT32_MAX) {
            UPDT_FUNC_LOG("fail to get partition information, errno = %d", EOVERFLOW);
            return -1;
        }
        ORVA_FIS_RECORD *pRecord = &pRecords[i];
        memset(pRecord, 0, sizeof(*pRecord));
        strncpy(pRecord->name, gPatchInfoNormal[i].part, sizeof(pRecord->name) - 1);
        // Record numbers are stored big-endian; readers convert them back with be32toh.
        pRecord->flash_base = htobe32(static_cast<uint32_t>(base));
        pRecord->size = htobe32(table.part[i].size);
        pRecord->data_length = htobe32(table.part[i].datalen);
        base += table.part[i].size;
    }
    return UPDT_MSYS_PARTS;
}
