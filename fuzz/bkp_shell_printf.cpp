// The backup command-line formatter. Input: a selector byte (buffer size),
// the format up to a line feed, then up to eight arguments, one per line.
// Checks: nothing is written past the size, the output always ends inside
// the buffer, and a line formatted whole from a format without quotes or
// backslashes of its own gives every argument back when read the way the
// shell reads double quotes.
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "sdk/backup/bkputil/bkputil_internal.h"
#include "fuzz_support.h"

namespace {

struct Args {
    std::vector<std::string> items;
    size_t next = 0;
    size_t used = 0;
};

const char *Next(void *pCtx)
{
    Args *p = static_cast<Args *>(pCtx);
    p->used++;
    return p->next < p->items.size() ? p->items[p->next++].c_str() : nullptr;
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
    const size_t cbBuf = 1 + in.Byte() * 4;
    const std::string format = in.Text();
    Args args;
    while (in.Left() > 0 && args.items.size() < 8) {
        args.items.push_back(in.Text());
    }
    std::vector<char> buf(cbBuf + 16, '\x5a');
    int rc = BkpIShellFormat(buf.data(), cbBuf, format.c_str(), Next, &args);
    for (size_t i = cbBuf; i < buf.size(); i++) {
        if (buf[i] != '\x5a') {
            abort();
        }
    }
    if (memchr(buf.data(), '\0', cbBuf) == nullptr) {
        abort();
    }
    if (rc != 0 || format.find_first_of("\"\\") != std::string::npos) {
        return 0;
    }
    // Every %s stands inside double quotes; reading them back gives the
    // arguments in order.
    std::vector<std::string> back;
    const char *p = buf.data();
    while (*p != '\0') {
        if ((*p >= 7 && *p <= 13)) {
            abort();
        }
        if (*p++ != '"') {
            continue;
        }
        std::string arg;
        while (*p != '"') {
            if (*p == '\0') {
                abort();
            }
            if (*p == '\\') {
                p++;
                if (strchr("\\$`\"", *p) == nullptr || *p == '\0') {
                    abort();
                }
            } else if (*p == '$' || *p == '`') {
                abort();
            }
            arg.push_back(*p++);
        }
        p++;
        back.push_back(arg);
    }
    if (back.size() != args.used) {
        abort();
    }
    for (size_t i = 0; i < back.size(); i++) {
        if (back[i] != args.items[i]) {
            abort();
        }
    }
    return 0;
}
