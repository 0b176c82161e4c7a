/*
 * Recognises which known layout a disk carries by reading its first two partitions and comparing
 * start, size and type with the table rows. It returns 1 and the row's version on a match;
 * otherwise it returns 0 and leaves *pVersion alone.
 */
#include <syslog.h>

#include "model_internal.h"
#include "orva/errcheck.h"
#include "orva/model.h"

extern "C" int ORVAPartitionCheckLayout(const char *szDisk, int fRaid, int *pVersion)
{
    if (szDisk == nullptr) {
        return 0;
    }
    ModelPartition disk[2];
    for (int i = 0; i < 2; i++) {
        int64_t cSectors = RCPartitionConfigs(i + 1, szDisk, &disk[i].start, &disk[i].type);
        if (cSectors < 0) {
            syslog(LOG_DEBUG, "%s:%d %s: dont contain partition [%d]", ORVA_SRC, __LINE__, szDisk, i + 1);
            return 0;
        }
        disk[i].size = static_cast<uint64_t>(cSectors);
    }
    for (const ModelPartitionLayout &row : g_modelPartitionLayouts) {
        // The flag is compared by value, so only 0 or 1 can match a row.
        if (static_cast<int64_t>(row.raid) != fRaid) {
            continue;
        }
        bool fMatch = true;
        // Partition 3 is left out because its row holds an end-of-disk marker instead of a real
        // start and size.
        for (int i = 0; i < 2; i++) {
            fMatch = fMatch && row.parts[i].start == disk[i].start && row.parts[i].size == disk[i].size &&
                     row.parts[i].type == disk[i].type;
        }
        if (fMatch) {
            if (pVersion != nullptr) {
                *pVersion = static_cast<int>(row.version);
            }
            return 1;
        }
    }
    return 0;
}
