#include <errno.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "file_internal.h"
#include "orva/errcheck.h"

using namespace orva::file;

namespace {

// The index of the key's last entry (its value wins), or -1.
int KeyIndex(const char *const *rgszKeys, int nKeys, std::string_view key)
{
    for (int i = nKeys - 1; i >= 0; i--) {
        if (key == rgszKeys[i]) {
            return i;
        }
    }
    return -1;
}

// Writes to the rewrite, remembering whether the output so far ends its
// line: a pair appended after a last line without its line feed, or after
// a pair whose format has none, starts a line of its own.
class Out {
public:
    explicit Out(FILE *fp) : m_fp(fp) {}
    bool Put(std::string_view s)
    {
        if (s.empty()) {
            return true;
        }
        m_fNeedLf = s.back() != '\n';
        return orva::file::Put(m_fp, s);
    }
    bool Pair(const char *szFormat, const char *szKey, const char *szValue)
    {
        const int cch = snprintf(nullptr, 0, szFormat, szKey, szValue);
        if (cch < 0) {
            return false;
        }
        std::string line(static_cast<size_t>(cch) + 1, '\0');
        snprintf(line.data(), line.size(), szFormat, szKey, szValue);
        line.resize(static_cast<size_t>(cch));
        return Put(line);
    }
    bool Append(const char *szFormat, const char *szKey, const char *szValue)
    {
        return (!m_fNeedLf || Put("\n")) && Pair(szFormat, szKey, szValue);
    }

private:
    FILE *m_fp;
    bool m_fNeedLf = false;
};

}  // namespace

extern "C" int OLIBCFileSetKeyValues(const char *szFile, const char *const *rgszKeys, const char *const *rgszValues,
                                     int nKeys, const char *szFormat)
{
    ORVA_CHECK_ARG_QUIET(szFile != nullptr && rgszKeys != nullptr && rgszValues != nullptr && nKeys > 0, -1);
    for (int i = 0; i < nKeys; i++) {
        ORVA_CHECK_ARG_QUIET(rgszKeys[i] != nullptr && rgszValues[i] != nullptr, -1);
        // A line break in the value would write lines of its own into the
        // file; a key that does not read back would add a line each call.
        ORVA_CHECK_ARG_QUIET(KeyReadsBack(rgszKeys[i], false) && !BreaksLine(rgszValues[i]), -1);
    }
    // A format without "=" between key and value or without a line end
    // after it writes a line no reader takes back, or runs on into the next.
    if (!OLIBCFileCheckFormat(szFormat)) {
        return -1;
    }
    if (szFormat == nullptr) {
        szFormat = OLIB_FILE_LINE_FORMAT;
    }
    FILE *fpIn = nullptr;
    int err = 0;
    if (uint32_t code = OpenToRewrite(szFile, &fpIn, &err, true); code != 0 && err != ENOENT) {
        ORVA_ERR_SET(code);
        return -1;
    }
    OLIBFILEREWRITE rw;
    if (OLIBCFileRewriteBegin(&rw, szFile, fpIn) != 0) {
        return -1;
    }
    Text text;
    if (rw.fpIn != nullptr) {
        if (uint32_t code = ReadAll(fileno(rw.fpIn), &text)) {
            ORVA_ERR_SET(code == ORVA_ERR_READ ? ORVA_ERR_WRITE : code);
            OLIBCFileRewriteAbort(&rw);
            return -1;
        }
    }

    // As one call per key in turn would leave the file: the first line of
    // each key replaced, keeping the key's text as it stood (blanks,
    // quotes), its later lines dropped, the keys met nowhere appended in
    // their order. Unchanged runs of lines are copied in one piece; one key
    // lets the search skip the lines that cannot hold it.
    std::vector<bool> rgfMatched(static_cast<size_t>(nKeys), false);
    Out out(rw.fpOut);
    std::string_view all = text.View();
    size_t offCopied = 0;
    bool fOk = true;
    KeyLines lines(all, nKeys == 1 ? std::string_view(rgszKeys[0]) : std::string_view());
    std::string_view line;
    KeyLine kl;
    while (fOk && lines.Next(&line)) {
        if (!ParseKeyLine(line, &kl)) {
            continue;
        }
        const int iKey = KeyIndex(rgszKeys, nKeys, kl.key);
        if (iKey < 0) {
            continue;
        }
        const size_t offLine = static_cast<size_t>(line.data() - all.data());
        fOk = out.Put(all.substr(offCopied, offLine - offCopied));
        offCopied = offLine + line.size();
        if (fOk && !rgfMatched[static_cast<size_t>(iKey)]) {
            text.pData[offLine + kl.cbKeyText] = '\0';
            fOk = out.Pair(szFormat, line.data(), rgszValues[iKey]);
            rgfMatched[static_cast<size_t>(iKey)] = true;
        }
    }
    if (fOk) {
        fOk = out.Put(all.substr(offCopied));
    }
    for (int i = 0; fOk && i < nKeys; i++) {
        const int iKey = KeyIndex(rgszKeys, nKeys, rgszKeys[i]);
        if (!rgfMatched[static_cast<size_t>(iKey)]) {
            fOk = out.Append(szFormat, rgszKeys[i], rgszValues[iKey]);
            rgfMatched[static_cast<size_t>(iKey)] = true;
        }
    }
    if (!fOk) {
        OLIBCErrSetEx(WriteError(errno), ORVA_SRC, __LINE__);
        OLIBCFileRewriteAbort(&rw);
        return -1;
    }
    if (OLIBCFileRewriteCommit(&rw) != 0) {
        return -1;
    }
    return 1;
}
