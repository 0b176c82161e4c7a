// The unwrapping tool's output: the text read from it becomes a passphrase
// compared with or handed to the mount, and an imported key file decides it.
#include <stdlib.h>
#include <string.h>

#include <string>

#include "fuzz_support.h"
#include "share_enc_internal.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    orvafuzz::RequireRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    std::string text(reinterpret_cast<const char *>(pData), cb);
    char sz[ENC_HASH_MAX];
    if (ShareEncUnwrapParse(text.c_str(), sz, sizeof(sz)) == 0) {
        if (strlen(sz) >= sizeof(sz) || strchr(sz, '\n') != nullptr) {
            abort();
        }
    }
    return 0;
}
