/*
 * Maps a version and RAID flag to a row index in the layout table. Version 0 selects the default,
 * so (0, 1) gives index 9; an unknown pair gives -1.
 */
#include "model_internal.h"
#include "orva/model.h"

extern "C" int ORVAPartitionLayoutIndexGet(int version, int fRaid)
{
    uint32_t wanted = version == 0 ? kModelDefaultLayoutVersion : static_cast<uint32_t>(version);
    for (int i = 0; i < kModelLayoutCount; i++) {
        const ModelPartitionLayout &row = g_modelPartitionLayouts[i];
        if (row.version == wanted && static_cast<int64_t>(row.raid) == fRaid) {
            return i;
        }
    }
    return -1;
}
