#include <errno.h>
#include <stdio.h>
#include <sys/stat.h>

#include "file_internal.h"
#include "orva/errcheck.h"

using namespace orva::file;

extern "C" int OLIBCFileAddLine(const char *szFile, const char *szPattern, const char *szLine, int flags)
{
    ORVA_CHECK_ARG_QUIET(szFile != nullptr && szLine != nullptr && flags >= 0, -1);
    const std::string_view newLine(szLine);
    FILE *fp = fopen(szFile, "r+e");
    if (fp == nullptr) {
        if (errno != ENOENT) {
            ORVA_ERR_SET(ORVA_ERR_OPEN);
            return -1;
        }
        return CreateWithLine(szFile, szLine) == 0 ? 1 : -1;
    }
    if (szPattern == nullptr && (flags & OLIB_FILE_MATCH_AFTER)) {
        struct stat st;
        if (fstat(fileno(fp), &st) != 0 || S_ISDIR(st.st_mode)) {
            ORVA_ERR_SET(S_ISDIR(st.st_mode) ? ORVA_ERR_OPEN : ORVA_ERR_STAT);
            fclose(fp);
            return -1;
        }
        if (uint32_t code = AppendLine(fp, newLine)) {
            ORVA_ERR_SET(code);
            fclose(fp);
            return -1;
        }
        if (fclose(fp) != 0) {
            ORVA_ERR_SET(WriteError(errno));
            return -1;
        }
        return 1;
    }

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
    // The number of the line the new one goes before (1-based).
    size_t target = 1;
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
