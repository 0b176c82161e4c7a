// The file-index queue and the daemon's working copy: the daemon and anyone
// who can write the attribute folder put bytes there, which the pending
// re-index test reads.
#include <string>

#include "fuzz_support.h"
#include "sdk/share/index/index_internal.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    orvafuzz::RequireRoot();
    return 0;
}

namespace {

// A line "R:" or "r:" anywhere, typed plainly.
bool Reference(const std::string &bytes)
{
    size_t start = 0;
    while (start <= bytes.size()) {
        size_t end = bytes.find('\n', start);
        const bool fLast = end == std::string::npos;
        if (fLast) {
            end = bytes.size();
        }
        const std::string line = bytes.substr(start, end - start);
        if (line == "R:" || line == "r:") {
            return true;
        }
        if (fLast) {
            break;
        }
        start = end + 1;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    const std::string bytes(reinterpret_cast<const char *>(pData), cb);
    const bool fWant = Reference(bytes);
    const std::string path = orvafuzz::ScratchDir() + "/ORVA@file_index_queue";
    orvafuzz::WriteWhole(path, pData, cb);
    if ((FIndexQueueHasFullIndex(path.c_str()) == 1) != fWant) {
        __builtin_trap();
    }
    // Read in pieces the answer is the same wherever a piece ends.
    for (size_t cut = 1; cut < 8 && cut < cb; cut++) {
        int state = 0;
        bool fFound = false;
        for (size_t off = 0; off < cb && !fFound; off += cut) {
            const size_t n = off + cut <= cb ? cut : cb - off;
            fFound = FIndexIScanFullIndex(bytes.data() + off, n, &state) == 1;
        }
        if (!fFound) {
            fFound = FIndexIScanEnd(state) == 1;
        }
        if (fFound != fWant) {
            __builtin_trap();
        }
    }
    return 0;
}
