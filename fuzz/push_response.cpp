// The push service's answer as curl prints it ("-i": headers, then body):
// status, first body line, and the interval taken from that line.
#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "fuzz_support.h"
#include "orva/notify.h"
#include "sdk/net/pushservice/pushservice_internal.h"

namespace {

bool EndsLine(const std::string &text, const std::string &line)
{
    for (size_t ib = text.find(line); ib != std::string::npos; ib = text.find(line, ib + 1)) {
        const size_t ibEnd = ib + line.size();
        if (ibEnd == text.size() || text[ibEnd] == '\r' || text[ibEnd] == '\n') {
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    orvafuzz::RequireRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    orvafuzz::Input in(pData, cb);
    const std::string out = in.Rest();
    int status = -1;
    char szLine[48];
    int ret = orva::push::ResponseParse(out.data(), out.size(), &status, szLine, sizeof(szLine));
    if (ret != 0 && ret != -1) {
        abort();
    }
    if (ret == 0) {
        if (status < 100 || status > 999 || szLine[0] == '\0' || strchr(szLine, '\n') != nullptr) {
            abort();
        }
        // A line not cut by the buffer stands whole in the answer, ended by
        // its line end or the answer's end, never by a NUL.
        if (strlen(szLine) + 1 < sizeof(szLine) && !EndsLine(out, szLine)) {
            abort();
        }
    }
    const std::string line = orvafuzz::CText(out);
    char szInterval[16];
    memset(szInterval, 'x', sizeof(szInterval));
    GetSendingInterval(line.c_str(), szInterval, sizeof(szInterval));
    // Empty, or only digits.
    if (memchr(szInterval, '\0', sizeof(szInterval)) == nullptr) {
        abort();
    }
    for (const char *p = szInterval; *p != '\0'; ++p) {
        if (!isdigit(static_cast<unsigned char>(*p))) {
            abort();
        }
    }
    return 0;
}
