/*
 * Copies into the caller's buffer the first line of a file that matches a pattern, or the last
 * with OLIB_FILE_MATCH_LAST, without its line feed. Returns the line's length plus one for the
 * NUL.
 */
#include <string.h>

#include "file_internal.h"
#include "orva/errcheck.h"

using namespace orva::file;

extern "C" int OLIBCFileGetLine(const char *szFile, const char *szPattern, char *szBuf, int cbBuf, int flags)
{
    ORVA_CHECK_ARG_QUIET(szFile != nullptr && szPattern != nullptr && szBuf != nullptr && cbBuf >= 1 && flags >= 0,
                         -1);
    Text text;
    if (uint32_t code = ReadFile(szFile, &text)) {
        ORVA_ERR_SET(code);
        return -1;
    }
    int n = 0;
    Lines lines(text.View());
    std::string_view line;
    uint32_t code = 0;
    while (lines.Next(&line)) {
        if (MatchLine(line, szPattern, flags, &code) != 1) {
            continue;
        }
        // The zeroes supply the terminator and wipe what an earlier match left.
        memset(szBuf, 0, static_cast<size_t>(cbBuf));
        line = StripLf(line);
        // Kept even when the line does not fit. With the last match wanted, a later one overwrites
        // it, so only the final match decides between success and the size error.
        n = static_cast<int>(line.size()) + 1;
        if (n <= cbBuf) {
            memcpy(szBuf, line.data(), line.size());
        }
        if (!(flags & OLIB_FILE_MATCH_LAST)) {
            break;
        }
    }
    if (n == 0) {
        ORVA_ERR_SET(ORVA_ERR_NOT_FOUND);
        return 0;
    }
    if (n > cbBuf) {
        ORVA_ERR_SET(ORVA_ERR_BUFFER_SIZE);
        return -1;
    }
    return n;
}
