#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include "file_internal.h"
#include "orva/errcheck.h"
#include "orva/ownfile.h"

using namespace orva::file;

extern "C" int OLIBCFileGetKeyValue(const char *szFile, const char *szKey, char *szValue, int cbValue, int flags)
{
    ORVA_CHECK_ARG_QUIET(szFile != nullptr && szKey != nullptr && flags >= 0 && (szValue != nullptr || cbValue == 0),
                         -1);
    Text text;
    if ((flags & OLIB_FILE_KEY_OWN) != 0) {
        // Nothing but the descriptor checked is read.
        const int fd = OLIBCFileOwnOpen(szFile, O_RDONLY | O_NONBLOCK, 0);
        if (fd < 0) {
            return -1;
        }
        const uint32_t code = ReadAll(fd, &text, OLIB_FILE_OWN_MAX_TABLE);
        const int err = errno;
        close(fd);
        if (code != 0) {
            if (err == EFBIG) {
                ORVA_LOG("refused %s, larger than %u bytes", szFile, OLIB_FILE_OWN_MAX_TABLE);
            }
            ORVA_ERR_SET(code);
            return -1;
        }
    } else {
        // Not waiting on a FIFO at the name.
        int fd = -1;
        int err = 0;
        uint32_t code = OpenRegular(szFile, true, &fd, &err);
        if (code == 0) {
            code = ReadAll(fd, &text);
            close(fd);
        }
        if (code != 0) {
            ORVA_ERR_SET(code);
            return -1;
        }
    }
    const std::string_view key(szKey);
    const bool fLast = (flags & OLIB_FILE_KEY_LAST) != 0;
    int n = 0;
    KeyLines lines(text.View(), key);
    std::string_view line;
    KeyLine kl;
    while (lines.Next(&line)) {
        if (!ParseKeyLine(line, &kl) || kl.key != key) {
            continue;
        }
        if (!kl.fHasValue) {
            if (!fLast) {
                break;
            }
            continue;
        }
        // The caller gets a C string: it ends at a NUL byte of the line, and
        // is trimmed there as the pair readers trim it, so that a writer of
        // what it read writes the value every reader reads.
        const size_t nul = kl.value.find('\0');
        const std::string_view value = nul == std::string_view::npos ? kl.value : TrimSpace(kl.value.substr(0, nul));
        n = static_cast<int>(value.size()) + 1;
        if (szValue != nullptr && n <= cbValue) {
            memcpy(szValue, value.data(), value.size());
            szValue[value.size()] = '\0';
        }
        if (!fLast) {
            break;
        }
    }
    if (n == 0) {
        ORVA_ERR_SET(ORVA_ERR_NOT_FOUND);
        return 0;
    }
    if (szValue != nullptr && n > cbValue) {
        ORVA_ERR_SET(ORVA_ERR_BUFFER_SIZE);
        return -1;
    }
    return n;
}
