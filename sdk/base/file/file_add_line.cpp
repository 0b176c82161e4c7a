#include <errno.h>
#include <stdint.h>
#include <stdio.h>

#include "file_internal.h"
#include "orva/errcheck.h"

using namespace orva::file;

extern "C" int OLIBCFileAddLine(const char *szFile, const char *szPattern, const char *szLine, int flags)
{
    ORVA_CHECK_ARG_QUIET(szFile != nullptr && szLine != nullptr && flags >= 0, -1);
    const std::string_view newLine(szLine);
    // A link at the name is refused, not followed: an append must neither
    // write into the file it points to nor copy that file to the name.
    FILE *fp = nullptr;
    int err = 0;
    if (uint32_t code = OpenToRewrite(szFile, &fp, &err)) {
        if (err != ENOENT) {
            ORVA_ERR_SET(code);
            return -1;
        }
        return CreateWithLine(szFile, szLine) == 0 ? 1 : -1;
    }
    // Appending too goes through the rewrite: a cut or a failed write never
    // leaves part of the line in the file.
    const bool fAppend = szPattern == nullptr && (flags & OLIB_FILE_MATCH_AFTER);

    OLIBFILEREWRITE rw;
    if (OLIBCFileRewriteBegin(&rw, szFile, fp) != 0) {
        return -1;
    }
    Text text;
    if (uint32_t code = ReadAll(fileno(rw.fpIn), &text)) {
        ORVA_ERR_SET(code);
        OLIBCFileRewriteAbort(&rw);
        return -1;
    }
    // The number of the line the new one goes before (1-based); past the
    // last line for an append.
    size_t target = fAppend ? SIZE_MAX : 1;
    if (szPattern != nullptr) {
        size_t nLine = 0;
        size_t nMatch = 0;
        Lines lines(text.View());
        std::string_view line;
        uint32_t code = 0;
        while (lines.Next(&line)) {
            nLine++;
            if (MatchLine(line, szPattern, flags, &code) == 1) {
                nMatch = nLine;
                if (!(flags & OLIB_FILE_MATCH_LAST)) {
                    break;
                }
            }
        }
        if (nMatch == 0) {
            OLIBCFileRewriteAbort(&rw);
            ORVA_ERR_SET(ORVA_ERR_NOT_FOUND);
            return 0;
        }
        target = (flags & OLIB_FILE_MATCH_AFTER) ? nMatch + 1 : nMatch;
    }

    std::string_view all = text.View();
    size_t offInsert = all.size();
    Lines lines(all);
    std::string_view line;
    for (size_t nLine = 1; lines.Next(&line); nLine++) {
        if (nLine == target) {
            offInsert = static_cast<size_t>(line.data() - all.data());
            break;
        }
    }
    // After a last line without its line feed the new line starts a line of
    // its own.
    bool fNeedLf = offInsert == all.size() && !all.empty() && all.back() != '\n';
    bool fOk = Put(rw.fpOut, all.substr(0, offInsert)) && (!fNeedLf || fputc('\n', rw.fpOut) != EOF) &&
               Put(rw.fpOut, newLine) && fputc('\n', rw.fpOut) != EOF && Put(rw.fpOut, all.substr(offInsert));
    if (!fOk) {
        OLIBCErrSetEx(WriteError(errno), ORVA_SRC, __LINE__);
        OLIBCFileRewriteAbort(&rw);
        return -1;
    }
    return OLIBCFileRewriteCommit(&rw) == 0 ? 1 : -1;
}
