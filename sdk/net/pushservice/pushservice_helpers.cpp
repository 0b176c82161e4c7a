/*
 * Holds the common tools of the push code: settings access, form and JSON encoding, parsing of an
 * HTTP answer, and setting the token. The encoders append to a string the caller owns, so a body
 * or object grows call by call. The parser works on a byte range with a length, so its input needs
 * no closing NUL.
 */
#include <stdio.h>
#include <string.h>

#include "orva/base.h"
#include "orva/conf.h"
#include "orva/errcheck.h"
#include "pushservice_internal.h"

namespace orva::push {

int ConfGet(const char *szFile, const char *szKey, char *szValue, int cbValue)
{
    szValue[0] = '\0';
    int ret = OLIBCFileGetKeyValue(szFile, szKey, szValue, cbValue, OLIB_FILE_KEY_FIRST);
    if (ret < 0) {
        szValue[0] = '\0';
        return -1;
    }
    // A key that is present but empty counts as missing, so callers that test for 1 need no check
    // for an empty value.
    return ret > 0 && szValue[0] != '\0' ? 1 : 0;
}

bool ConfSet(const char *szKey, const char *szValue)
{
    // Through the settings file's lock, as its other writers: a change of
    // theirs landing between the setter's read and its rename would be lost.
    return OLIBCINFOSetKeyValue(szKey, szValue) == 0;
}

namespace {

// Works on unsigned bytes, since a negative char would index outside kHex. "+" is 0x2B, so it
// takes kHex[2] and kHex[11] and becomes "%2B"; a multi-byte UTF-8 character becomes one such
// triple per byte.
void FormEncode(std::string &out, const char *sz)
{
    static const char kHex[] = "0123456789ABCDEF";
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(sz); *p != '\0'; ++p) {
        const unsigned char c = *p;
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '*') {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
}

}  // namespace

void FormAppend(std::string &body, const char *szName, const char *szValue)
{
    // The separator depends on the body being empty, so a body must start empty, or the first pair
    // gets a stray "&".
    if (!body.empty()) {
        body += '&';
    }
    FormEncode(body, szName);
    body += '=';
    FormEncode(body, szValue);
}

void JsonAppend(std::string &out, const char *szText)
{
    out += '"';
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(szText); *p != '\0'; ++p) {
        const unsigned char c = *p;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char sz[8];
                snprintf(sz, sizeof(sz), "\\u%04x", c);
                out += sz;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
}

namespace {

// The line starting at pos (without its line end) and the position after it.
std::string LineAt(const char *pOut, size_t cbOut, size_t &pos)
{
    size_t end = pos;
    while (end < cbOut && pOut[end] != '\n') {
        ++end;
    }
    std::string line(pOut + pos, end - pos);
    // Past the newline, or at cbOut when the last line has none, so each call on remaining input
    // moves forward and loops on pos < cbOut end.
    pos = end < cbOut ? end + 1 : end;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
        line.pop_back();
    }
    return line;
}

}  // namespace

// Reads one header block per pass until a final status, then looks for the first non-empty body
// line. The status is stored before the body is read, so a caller can get -1 for a missing body
// and still find the status in *pStatus.
int ResponseParse(const char *pOut, size_t cbOut, int *pStatus, char *szLine, int cbLine)
{
    if (pStatus == nullptr || szLine == nullptr || cbLine < 1) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    *pStatus = 0;
    szLine[0] = '\0';
    if (pOut == nullptr || cbOut == 0) {
        ORVA_ERR_SET(ORVA_ERR_READ);
        return -1;
    }
    size_t pos = 0;
    for (;;) {
        // The status line of a header block: its second word.
        std::string first = LineAt(pOut, cbOut, pos);
        char szWord[16] = "";
        // For "HTTP/1.1 200 OK" this skips "HTTP/1.1" and the blank, leaving p at "200" and cbWord
        // at 3.
        const char *p = first.c_str() + strcspn(first.c_str(), " \t");
        p += strspn(p, " \t");
        size_t cbWord = strcspn(p, " \t");
        if (first.empty() || cbWord == 0 || cbWord >= sizeof(szWord)) {
            syslog(LOG_ERR, "%s(%s:%d): HTTP status parse error: %s\n", __func__, ORVA_SRC, __LINE__, first.c_str());
            ORVA_ERR_SET(ORVA_ERR_READ);
            return -1;
        }
        // szWord was zero-filled and cbWord is below its size, so the copy is already terminated
        // for strtol.
        memcpy(szWord, p, cbWord);
        char *pEnd = nullptr;
        long status = strtol(szWord, &pEnd, 10);
        if (*pEnd != '\0' || status < 100 || status > 999) {
            syslog(LOG_ERR, "%s(%s:%d): HTTP status parse error: %s\n", __func__, ORVA_SRC, __LINE__, first.c_str());
            ORVA_ERR_SET(ORVA_ERR_READ);
            return -1;
        }
        // The empty body is intended: LineAt itself moves pos, past the headers and the blank line
        // that ends them.
        while (pos < cbOut && !LineAt(pOut, cbOut, pos).empty()) {
        }
        // An interim answer ("100 Continue") is followed by the real one.
        if (status >= 200 || pos >= cbOut) {
            *pStatus = static_cast<int>(status);
            break;
        }
    }
    while (pos < cbOut) {
        std::string line = LineAt(pOut, cbOut, pos);
        // A NUL would cut the line short: a malformed answer, not an empty one.
        if (line.find('\0') != std::string::npos) {
            break;
        }
        if (!line.empty()) {
            snprintf(szLine, static_cast<size_t>(cbLine), "%s", line.c_str());
            return 0;
        }
    }
    syslog(LOG_ERR, "fgets failed.");
    ORVA_ERR_SET(ORVA_ERR_READ);
    return -1;
}

// The token goes in before the serial number, so when the latter fails the hash already holds the
// token although -1 is returned.
int TokenSet(OLIBSZHASH **ppshRequest, const char *szSerialKey)
{
    char szSerial[16], szToken[33];
    int ret = -1;
    if (ORVAVkrtokenGet(szSerial, sizeof(szSerial), szToken, sizeof(szToken)) == 0 &&
        OLIBCSzHashSetValue(ppshRequest, "vkr_token", szToken) >= 0 &&
        (szSerialKey == nullptr || OLIBCSzHashSetValue(ppshRequest, szSerialKey, szSerial) >= 0)) {
        ret = 0;
    }
    // Wipes the stack copy on success and failure alike; a plain memset of a buffer about to go
    // out of scope may be optimized away. The copy in the hash remains.
    explicit_bzero(szToken, sizeof(szToken));
    return ret;
}

}  // namespace orva::push
