// Record parts as the database hands them back, plain and scrambled.
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "fuzz_support.h"
#include "orva/bdb.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    orvafuzz::RequireRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    orvafuzz::Input in(pData, cb);
    uint8_t sel = in.Byte();
    std::string part = in.Rest();
    std::vector<unsigned char> bytes(part.begin(), part.end());
    DBT dbt;
    dbt.data = bytes.empty() ? nullptr : bytes.data();
    dbt.size = bytes.size();

    // A caller's buffer of some size, possibly too small, grown as needed.
    size_t cbBuf = sel & 0x3F;
    void *pBuf = cbBuf > 0 ? malloc(cbBuf) : nullptr;
    int fDecode = (sel & 0x40) != 0;
    if (OLIBCBdbDbtCopyout(&dbt, &pBuf, &cbBuf, fDecode) == 0) {
        if (cbBuf != bytes.size()) {
            abort();
        }
        if (!fDecode && cbBuf > 0 && memcmp(pBuf, bytes.data(), cbBuf) != 0) {
            abort();
        }
        // Again into the same buffer, as a cursor loop does.
        OLIBCBdbDbtCopyout(&dbt, &pBuf, &cbBuf, !fDecode);
    }
    free(pBuf);
    return 0;
}
