// The flash directory (256-byte big-endian records up to one beginning
// with 0xFF) as the partition reader reads it, and the records as the
// upgrade's flash stage lays the partitions out from them.
// Input: a selector byte, then the directory's bytes.
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <vector>

#include "fuzz_support.h"
#include "novator/flash/flash_internal.h"
#include "novator/updt.h"
#include "orva/mtd.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    orvafuzz::RequireRoot();
    // The upgrade directory: a few images of the layout, of sizes that take
    // less than, exactly and more than a block of the smaller erase sizes.
    const std::string &dir = orvafuzz::ScratchDir();
    std::vector<char> image(70000, 'i');
    orvafuzz::WriteWhole(dir + "/zImage", image.data(), 4096);
    orvafuzz::WriteWhole(dir + "/rd.bin", image.data(), image.size());
    orvafuzz::WriteWhole(dir + "/vendor", image.data(), 1);
    if (chdir(dir.c_str()) != 0) {
        abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    orvafuzz::Input in(pData, cb);
    uint8_t sel = in.Byte();
    std::string bytes = in.Rest();
    const std::string file = orvafuzz::ScratchDir() + "/fis";
    orvafuzz::WriteWhole(file, bytes.data(), bytes.size());

    int cbSize = -1;
    int n = ORVAMTDGetPartitionInfo(file.c_str(), nullptr, 0, &cbSize);
    if (n < 0) {
        return 0;
    }
    if (cbSize != n * ORVA_FIS_RECORD_SIZE) {
        abort();
    }
    std::vector<ORVA_FIS_RECORD> records(static_cast<size_t>(n) + 1);
    int cbGot = -1;
    if (ORVAMTDGetPartitionInfo(file.c_str(), records.data(), n * ORVA_FIS_RECORD_SIZE + 1, &cbGot) != n ||
        cbGot != cbSize) {
        abort();  // the size asked for holds the directory
    }
    if (n > 1) {
        // One record too few: refused, nothing written past the buffer.
        std::vector<ORVA_FIS_RECORD> few(static_cast<size_t>(n - 1));
        if (ORVAMTDGetPartitionInfo(file.c_str(), few.data(), (n - 1) * ORVA_FIS_RECORD_SIZE, &cbGot) >= 0) {
            abort();
        }
    }
    if (n == 0) {
        return 0;
    }

    memcpy(gPatchInfo, gPatchInfoNormal, sizeof(PATCHINFO) * (UPDT_NORMAL_LAYOUT_COUNT + 1));
    gnPatchInfo = UPDT_NORMAL_LAYOUT_COUNT;
    gEraseBlockSize = 1u << (12 + (sel & 7));
    uint64_t total = 0;
    if (updt::SetUpEntries(records.data(), n, __func__, &total) == 0) {
        UPDTHasNegativeBalance(gPatchInfo, gnPatchInfo);
        ErrUPDTAdjustPartitionSize(gPatchInfo, gnPatchInfo);
    }
    for (int i = 0; i < n; i++) {
        char szName[ORVA_FIS_NAME_SIZE + 1];
        updt::FisName(&records[static_cast<size_t>(i)], szName);
        if (GetIdxByName(szName, records.data(), n) < 0) {
            abort();  // every record is found by its own name
        }
    }
    return 0;
}
