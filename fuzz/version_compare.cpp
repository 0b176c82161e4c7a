// The comparison of dotted version texts (package and plugin versions).
// Input: three texts separated by line feeds. The comparison must be an
// order: -1, 0 or 1, each text equal to itself, swapped texts give the
// opposite answer, and it is transitive.
#include <stdlib.h>

#include <string>

#include "fuzz_support.h"
#include "novator/updt.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    orvafuzz::RequireRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    orvafuzz::Input in(pData, cb);
    const std::string a = in.Text();
    const std::string b = in.Text();
    const std::string c = in.Text();
    const int ab = UPDTCompareVersionString(a.c_str(), b.c_str());
    const int ba = UPDTCompareVersionString(b.c_str(), a.c_str());
    const int bc = UPDTCompareVersionString(b.c_str(), c.c_str());
    const int ac = UPDTCompareVersionString(a.c_str(), c.c_str());
    if (ab < -1 || ab > 1 || ab != -ba || UPDTCompareVersionString(a.c_str(), a.c_str()) != 0) {
        abort();
    }
    if ((ab >= 0 && bc >= 0 && ac < 0) || (ab <= 0 && bc <= 0 && ac > 0) || (ab == 0 && bc == 0 && ac != 0)) {
        abort();
    }
    if (UPDTCompareVersionString(nullptr, a.c_str()) != 0) {
        abort();
    }
    return 0;
}
