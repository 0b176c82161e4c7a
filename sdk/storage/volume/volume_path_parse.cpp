/*
 * Reads the kind and number of a volume from the start of a path, using a table of prefixes tried
 * in order. The first prefix that matches decides the outcome: 1 with *pVolPath filled, or 0 with
 * it untouched.
 */
#include <stdint.h>
#include <string.h>
#include <syslog.h>

#include <string_view>

#include "orva/errcheck.h"
#include "orva/volume.h"

namespace {

struct Prefix {
    std::string_view prefix;
    uint32_t kind;
    bool numbered;  // the rest must be digits, alone or followed by "/"
};

// Longer prefixes first: "/volume" begins every other one.
constexpr Prefix kPrefixes[] = {
    {"/volumeX", ORVA_VOLUME_KIND_X, true},
    {"/volumeUSB", ORVA_VOLUME_KIND_USB, false},
    {"/volumeSATA", ORVA_VOLUME_KIND_SATA, false},
    {"/volume", ORVA_VOLUME_KIND_INTERNAL, true},
};

}  // namespace

extern "C" int ORVAVolumePathParse(const char *szPath, ORVAVOLPATH *pVolPath)
{
    ORVA_CHECK_ARG(((void *)0) != szPath, -1);
    ORVA_CHECK_ARG(((void *)0) != pVolPath, -1);
    std::string_view path(szPath);
    for (const Prefix &p : kPrefixes) {
        if (path.substr(0, p.prefix.size()) != p.prefix) {
            continue;
        }
        std::string_view rest = path.substr(p.prefix.size());
        int64_t number = 0;
        size_t i = 0;
        for (; i < rest.size() && rest[i] >= '0' && rest[i] <= '9'; i++) {
            number = number * 10 + (rest[i] - '0');
            // Stopping at the first value above INT32_MAX keeps a long run of digits from
            // overflowing the 64-bit sum.
            if (number > INT32_MAX) {
                break;  // no volume has such a number
            }
        }
        // For "/volume12/x" the digits stop at "/", giving 12, while "/volume1abc" is refused.
        // Rows that are not numbered take any ending, so "/volumeUSB1abc" gives 1 and "/volumeUSB"
        // gives 0.
        bool ok = number <= INT32_MAX && (!p.numbered || i == rest.size() || rest[i] == '/');
        if (!ok) {
            break;
        }
        pVolPath->number = static_cast<int32_t>(number);
        pVolPath->kind = p.kind;
        return 1;
    }
    syslog(LOG_DEBUG, "%s:%d NOT supported volume path: %s", ORVA_SRC, __LINE__, szPath);
    return 0;
}
