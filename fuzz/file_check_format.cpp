// Line formats handed to the settings-file writers.
#include <string>

#include "fuzz_support.h"
#include "orva/file.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    orvafuzz::RequireRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    // The copy supplies the ending NUL that the raw bytes lack; an embedded NUL cuts the format
    // short there.
    std::string format(reinterpret_cast<const char *>(pData), cb);
    OLIBCFileCheckFormat(format.c_str());
    return 0;
}
