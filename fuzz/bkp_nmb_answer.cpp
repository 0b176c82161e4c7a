// The NetBIOS answer of the backup server's check: nmblookup's output read
// for the name on its first tab line. Input: a selector byte (buffer size),
// then the output. Checks: the answer ends inside the buffer, nothing is
// written past it, and a name found is 1 to 16 characters without blanks.
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "sdk/backup/bkputil/bkputil_internal.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    orvafuzz::RequireRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    orvafuzz::Input in(pData, cb);
    const size_t cbBuf = 1 + in.Byte() % 64;
    const std::string out = in.Rest();
    std::vector<char> buf(cbBuf + 16, '\x5a');
    int rc = BkpINmbAnswerParse(out.data(), out.size(), buf.data(), cbBuf);
    for (size_t i = cbBuf; i < buf.size(); i++) {
        if (buf[i] != '\x5a') {
            abort();
        }
    }
    if (rc != 0) {
        return 0;
    }
    const size_t cch = strnlen(buf.data(), cbBuf);
    if (cch >= cbBuf || cch > 16 || (cbBuf > 1 && cch == 0)) {
        abort();
    }
    for (size_t i = 0; i < cch; i++) {
        if (strchr(" \t\n\v\f\r", buf[i]) != nullptr) {
            abort();
        }
    }
    return 0;
}
