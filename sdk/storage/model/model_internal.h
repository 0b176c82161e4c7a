// Private pieces of the model and partition-layout module.
#ifndef ORVA_MODEL_INTERNAL_H
#define ORVA_MODEL_INTERNAL_H

#include <stdint.h>

// One partition of a layout, in 512-byte sectors.
struct ModelPartition {
    uint64_t start;
    uint64_t size;
    uint32_t type;
};

// One partition table the appliance has used on its disks.
struct ModelPartitionLayout {
    uint32_t version;
    uint32_t raid;       // 1: the system and swap partitions are RAID members
    uint64_t sizes[3];   // partition 1, partition 2, and a count no operation reads
    ModelPartition parts[3];
};

constexpr int kModelLayoutCount = 10;
constexpr uint32_t kModelDefaultLayoutVersion = 7;
extern const ModelPartitionLayout g_modelPartitionLayouts[kModelLayoutCount];

#endif
