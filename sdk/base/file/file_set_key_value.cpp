#include <errno.h>
#include <stdio.h>

#include "file_internal.h"
#include "orva/errcheck.h"

using namespace orva::file;

extern "C" int OLIBCFileSetKeyValue(const char *szFile, const char *szKey, const char *szValue, const char *szFormat)
{
    ORVA_CHECK_ARG_QUIET(szFile != nullptr && szKey != nullptr && szValue != nullptr, -1);
    // A line break in either would write lines of its own into the file.
    ORVA_CHECK_ARG_QUIET(!BreaksLine(szKey) && !BreaksLine(szValue), -1);
    if (szFormat == nullptr) {
        szFormat = OLIB_FILE_LINE_FORMAT;
    }
    FILE *fpIn = fopen(szFile, "re");
    if (fpIn == nullptr && errno != ENOENT) {
        ORVA_ERR_SET(ORVA_ERR_OPEN);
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

    // Unchanged runs of lines are copied in one piece.
    const std::string_view key(szKey);
    std::string_view all = text.View();
    size_t offCopied = 0;
    bool fMatched = false;
    bool fOk = true;
    KeyLines lines(all, key);
    std::string_view line;
    KeyLine kl;
    while (fOk && lines.Next(&line)) {
        if (!ParseKeyLine(line, &kl) || kl.key != key) {
            continue;
        }
        size_t offLine = static_cast<size_t>(line.data() - all.data());
        fOk = Put(rw.fpOut, all.substr(offCopied, offLine - offCopied));
        offCopied = offLine + line.size();
        if (fOk && !fMatched) {
            // The key keeps its text as it stood: blanks and quotes included.
            text.pData[offLine + kl.cbKeyText] = '\0';
            fOk = fprintf(rw.fpOut, szFormat, line.data(), szValue) >= 0;
            fMatched = true;
        }
    }
    if (fOk) {
        fOk = Put(rw.fpOut, all.substr(offCopied));
    }
    if (fOk && !fMatched) {
        if (!all.empty() && all.back() != '\n') {
            fOk = fputc('\n', rw.fpOut) != EOF;
        }
        fOk = fOk && fprintf(rw.fpOut, szFormat, szKey, szValue) >= 0;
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
