// Key-value settings files as the key readers and the whole-file readers
// see them. Input: the key, a line feed, a byte choosing buffer size and
// flags, then the file's content.
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "fuzz_support.h"
#include "orva/file.h"
#include "orva/hash.h"
#include "orva/list.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    orvafuzz::RequireRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    orvafuzz::Input in(pData, cb);
    std::string key = in.Text();
    uint8_t sel = in.Byte();
    std::string content = in.Rest();
    const std::string file = orvafuzz::ScratchDir() + "/settings.conf";
    orvafuzz::WriteWhole(file, content.data(), content.size());

    int cbValue = 1 + (sel & 0x7F);
    std::vector<char> value(static_cast<size_t>(cbValue) + 1, '\x7F');
    int flags = (sel & 0x80) ? OLIB_FILE_KEY_LAST : OLIB_FILE_KEY_FIRST;
    int r = OLIBCFileGetKeyValue(file.c_str(), key.c_str(), value.data(), cbValue, flags);
    if (r > 0 && strnlen(value.data(), static_cast<size_t>(cbValue)) >= static_cast<size_t>(cbValue)) {
        abort();  // a value must end inside the buffer
    }
    if (value[static_cast<size_t>(cbValue)] != '\x7F') {
        abort();  // written past the size given
    }
    OLIBCFileCheckKeyValue(file.c_str(), key.c_str(), "yes", 0);

    OLIBSZHASH *pshPairs = OLIBCSzHashAlloc(512);
    if (OLIBCFileGetPair(file.c_str(), &pshPairs) < 0) {
        abort();  // odd lines are no pairs, never a failure of the file
    }
    OLIBCSzHashFree(pshPairs);

    OLIBSZLIST *pslKeys = OLIBCSzListAlloc(512);
    OLIBCSzListPush(&pslKeys, key.c_str());
    OLIBCSzListPush(&pslKeys, "unique");
    OLIBSZHASH *pshKeys = OLIBCSzHashAlloc(512);
    OLIBCFileGetKeys(file.c_str(), pslKeys, &pshKeys, (sel & 1) ? "=" : ":");
    OLIBCSzHashFree(pshKeys);
    OLIBCSzListFree(pslKeys);
    return 0;
}
