/*
 * Replaces or drops one line of a file. The text is read whole, the first or last matching line is
 * picked, and what stands before it, the new line and what follows go into a rewrite that is then
 * committed. The result is 1 when written, 0 when no line matches and -1 on failure.
 */
#include <errno.h>
#include <stdio.h>

#include "file_internal.h"
#include "orva/errcheck.h"

using namespace orva::file;

extern "C" int OLIBCFileSetLine(const char *szFile, const char *szPattern, const char *szNewLine, int flags)
{
    ORVA_CHECK_ARG_QUIET(szFile != nullptr && szPattern != nullptr && flags >= 0, -1);
    FILE *fpIn = nullptr;
    int err = 0;
    if (uint32_t code = OpenToRewrite(szFile, &fpIn, &err, true)) {
        if (err != ENOENT) {
            ORVA_ERR_SET(code);
            return -1;
        }
        // A missing file is made from the new line alone; the pattern is not looked at.
        return CreateWithLine(szFile, szNewLine) == 0 ? 1 : -1;
    }
    OLIBFILEREWRITE rw;
    if (OLIBCFileRewriteBegin(&rw, szFile, fpIn) != 0) {
        return -1;
    }
    Text text;
    if (uint32_t code = ReadAll(fileno(rw.fpIn), &text)) {
        ORVA_ERR_SET(code);
        OLIBCFileRewriteAbort(&rw);
        return -1;
    }
    std::string_view all = text.View();
    std::string_view match;
    Lines lines(all);
    std::string_view line;
    uint32_t code = 0;
    while (lines.Next(&line)) {
        if (MatchLine(line, szPattern, flags, &code) == 1) {
            // With OLIB_FILE_MATCH_LAST the search runs on and each later match takes the place of
            // the one before.
            match = line;
            if (!(flags & OLIB_FILE_MATCH_LAST)) {
                break;
            }
        }
    }
    if (match.data() == nullptr) {
        OLIBCFileRewriteAbort(&rw);
        ORVA_ERR_SET(ORVA_ERR_NOT_FOUND);
        return 0;
    }
    // In "one\ntwo\nthree\n" a match on "two\n" has offset 4 and size 4, so the tail starts at 8.
    // The match takes its line feed with it, hence the one written after szNewLine; a null
    // szNewLine drops the line.
    size_t offMatch = static_cast<size_t>(match.data() - all.data());
    bool fOk = Put(rw.fpOut, all.substr(0, offMatch)) &&
               (szNewLine == nullptr || (fputs(szNewLine, rw.fpOut) != EOF && fputc('\n', rw.fpOut) != EOF)) &&
               Put(rw.fpOut, all.substr(offMatch + match.size()));
    if (!fOk) {
        OLIBCErrSetEx(WriteError(errno), ORVA_SRC, __LINE__);
        OLIBCFileRewriteAbort(&rw);
        return -1;
    }
    return OLIBCFileRewriteCommit(&rw) == 0 ? 1 : -1;
}
