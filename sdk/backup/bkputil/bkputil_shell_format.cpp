#include <string.h>

#include "bkputil_internal.h"

namespace {

// Bell to carriage return would end or bend the command line.
inline bool IsControl(unsigned char c)
{
    return c >= 7 && c <= 13;
}

class Out {
public:
    Out(char *szBuf, size_t cbBuf) : m_p(szBuf), m_cbRoom(cbBuf - 1) {}
    bool Put(char c)
    {
        if (m_cb >= m_cbRoom) {
            return false;
        }
        m_p[m_cb++] = c;
        return true;
    }

private:
    char *m_p;
    size_t m_cbRoom;  // one byte stays for the NUL
    size_t m_cb = 0;
};

}  // namespace

int BkpIShellFormat(char *szBuf, size_t cbBuf, const char *szFormat, const char *(*pfnNext)(void *pCtx), void *pCtx)
{
    if (szBuf == nullptr || cbBuf == 0) {
        return -1;
    }
    memset(szBuf, 0, cbBuf);
    if (szFormat == nullptr) {
        return -1;
    }
    // The buffer is zeroed, so whatever stops the walk leaves it terminated.
    // A line that does not fit whole is refused: a cut command runs
    // something else.
    Out out(szBuf, cbBuf);
    for (const char *p = szFormat; *p != '\0'; p++) {
        if (*p != '%') {
            if (IsControl(static_cast<unsigned char>(*p)) || !out.Put(*p)) {
                return -1;
            }
            continue;
        }
        p++;
        if (*p == '%') {
            if (!out.Put('%')) {
                return -1;
            }
            continue;
        }
        if (*p != 's') {
            return -1;
        }
        const char *szArg = pfnNext(pCtx);
        if (szArg == nullptr || !out.Put('"')) {
            return -1;
        }
        // An empty argument stays a word of its own ("").
        for (const char *q = szArg; *q != '\0'; q++) {
            unsigned char c = static_cast<unsigned char>(*q);
            if (IsControl(c)) {
                return -1;
            }
            if ((c == '\\' || c == '$' || c == '`' || c == '"') && !out.Put('\\')) {
                return -1;
            }
            if (!out.Put(*q)) {
                return -1;
            }
        }
        if (!out.Put('"')) {
            return -1;
        }
    }
    return 0;
}
