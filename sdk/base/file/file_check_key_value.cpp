/*
 * Compares the value of a key in a settings file with an expected text, ASCII case aside, and
 * gives 1 or 0, or the caller's default when there is no value to compare.
 */
#include <syslog.h>

#include "orva/errcheck.h"
#include "orva/file.h"

namespace {

bool EqualIgnoringAsciiCase(const char *a, const char *b)
{
    for (;; a++, b++) {
        unsigned char ca = static_cast<unsigned char>(*a);
        unsigned char cb = static_cast<unsigned char>(*b);
        if (ca >= 'A' && ca <= 'Z') {
            ca = static_cast<unsigned char>(ca - 'A' + 'a');
        }
        if (cb >= 'A' && cb <= 'Z') {
            cb = static_cast<unsigned char>(cb - 'A' + 'a');
        }
        if (ca != cb) {
            return false;
        }
        // Both bytes are equal here, so one test ends both strings.
        if (ca == '\0') {
            return true;
        }
    }
}

}  // namespace

extern "C" int OLIBCFileCheckKeyValue(const char *szFile, const char *szKey, const char *szExpected, int iDefault)
{
    ORVA_CHECK_ARG_QUIET(szFile != nullptr && szKey != nullptr && szExpected != nullptr, 0);
    char szValue[512] = {0};
    int ret = OLIBCFileGetKeyValue(szFile, szKey, szValue, sizeof(szValue), OLIB_FILE_KEY_FIRST);
    // A value over 511 bytes lands here too, as it does not fit with its NUL: the answer is 0, not
    // iDefault.
    if (ret < 0) {
        const char *szErrFile = OLIBCErrGetFile();
        syslog(LOG_DEBUG, "%s:%d OLIBCFileGetKeyValue(%s) failed [0x%04X %s:%d]", ORVA_SRC, __LINE__, szKey,
               OLIBCErrGet(), szErrFile != nullptr ? szErrFile : "(null)", OLIBCErrGetLine());
        return 0;
    }
    // The key is missing or nothing follows its '='. A line "k= " does have a value, the empty
    // text, and is compared.
    if (ret == 0) {
        return iDefault;
    }
    return EqualIgnoringAsciiCase(szValue, szExpected) ? 1 : 0;
}
