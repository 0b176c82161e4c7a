/*
 * Holds the partition layouts that ORVAPartitionCheckLayout and ORVAPartitionLayoutIndexGet search
 * from the top. A row's position is the index handed to callers, so reordering rows changes those
 * results.
 */
#include "model_internal.h"

namespace {

constexpr uint64_t kToEnd = UINT64_MAX;  // partition 3 runs to the end of the disk

constexpr ModelPartitionLayout Row(uint32_t version, uint32_t raid, uint64_t start1, uint64_t size1, uint64_t start2,
                                   uint64_t size2, uint64_t third)
{
    // 0xfd marks a Linux RAID member, 0x83 a plain Linux partition and 0x82 swap.
    uint32_t type1 = raid ? 0xfd : 0x83, type2 = raid ? 0xfd : 0x82, type3 = raid ? 0xfd : 0x83;
    return {version,
            raid,
            {size1, size2, third},
            {{start1, size1, type1}, {start2, size2, type2}, {kToEnd, kToEnd, type3}}};
}

}  // namespace

// In each row partition 2 starts where partition 1 ends, as in version 7 where 256 + 4980480 =
// 4980736.
const ModelPartitionLayout g_modelPartitionLayouts[kModelLayoutCount] = {
    Row(1, 0, 63, 273042, 273105, 787185, 273042),
    Row(2, 0, 63, 4980087, 4980150, 1044225, 257040),
    Row(3, 0, 63, 530082, 530145, 787185, 16002),
    Row(5, 0, 63, 722862, 722925, 594405, 16002),
    Row(6, 0, 63, 4980087, 4980150, 4192965, 257040),
    Row(7, 0, 256, 4980480, 4980736, 4194304, 262144),
    Row(1, 1, 63, 1574307, 1574370, 787185, 273105),
    Row(2, 1, 63, 4980087, 4980150, 1044225, 257040),
    Row(6, 1, 63, 4980087, 4980150, 4192965, 257040),
    Row(7, 1, 256, 4980480, 4980736, 4194304, 262144),
};
