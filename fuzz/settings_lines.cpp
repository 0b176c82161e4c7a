// Line files: line get and match, all lines, key match of a line.
// Input: a pattern, a line feed, a byte of match flags and buffer size, then
// the file's content.
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "fuzz_support.h"
#include "orva/file.h"
#include "orva/list.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    orvafuzz::RequireRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    orvafuzz::Input in(pData, cb);
    std::string pattern = in.Text();
    uint8_t sel = in.Byte();
    std::string content = in.Rest();
    const std::string file = orvafuzz::ScratchDir() + "/lines.conf";
    orvafuzz::WriteWhole(file, content.data(), content.size());

    int flags = (sel & 0x7) | ((sel & 0x8) ? OLIB_FILE_MATCH_NOCASE : 0);
    int cbBuf = 1 + (sel >> 4) * 9;
    std::vector<char> buf(static_cast<size_t>(cbBuf) + 1, '\x7F');
    if (OLIBCFileGetLine(file.c_str(), pattern.c_str(), buf.data(), cbBuf, flags) > 0 &&
        strnlen(buf.data(), static_cast<size_t>(cbBuf)) >= static_cast<size_t>(cbBuf)) {
        abort();
    }
    if (buf[static_cast<size_t>(cbBuf)] != '\x7F') {
        abort();
    }

    OLIBSZLIST *pslLines = OLIBCSzListAlloc(512);
    if (OLIBCFileReadLines(file.c_str(), &pslLines) >= 0) {
        for (int i = 0; i < pslLines->nItem; i++) {
            OLIBCFileLineMatch(pslLines->item[i], pattern.c_str(), flags);
            std::string line = pslLines->item[i];
            OLIBCFileLineKeyMatch(line.data(), pattern.c_str());
        }
    }
    OLIBCSzListFree(pslLines);
    return 0;
}
