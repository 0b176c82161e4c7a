#include <errno.h>
#include <stdio_ext.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "file_internal.h"
#include "orva/errcheck.h"
#include "orva/unicode.h"

namespace orva::file {

namespace {

// A heap copy of s upper-cased, or null (code in *pCode).
char *UpperCopy(std::string_view s, uint32_t *pCode)
{
    char *szSrc = static_cast<char *>(malloc(s.size() + 1));
    if (szSrc == nullptr) {
        *pCode = ORVA_ERR_OUT_OF_MEMORY;
        return nullptr;
    }
    memcpy(szSrc, s.data(), s.size());
    szSrc[s.size()] = '\0';
    int cb = OLIBCUnicodeUTF8StrUpper(szSrc, nullptr, 0);
    char *szUpper = cb >= 0 ? static_cast<char *>(malloc(static_cast<size_t>(cb) + 1)) : nullptr;
    if (szUpper == nullptr || OLIBCUnicodeUTF8StrUpper(szSrc, szUpper, cb + 1) != cb) {
        *pCode = cb >= 0 && szUpper == nullptr ? ORVA_ERR_OUT_OF_MEMORY : OLIBCErrGet();
        free(szUpper);
        szUpper = nullptr;
    }
    free(szSrc);
    return szUpper;
}

bool Matches(std::string_view line, std::string_view pattern, int flags)
{
    if (flags & OLIB_FILE_MATCH_START) {
        return line.starts_with(pattern);
    }
    if (flags & OLIB_FILE_MATCH_END) {
        size_t lf = line.find('\n');
        return line.substr(0, lf).ends_with(pattern);
    }
    return line.find(pattern) != std::string_view::npos;
}

}  // namespace

int MatchLine(std::string_view line, const char *szPattern, int flags, uint32_t *pCode)
{
    if (IsComment(line)) {
        return 0;
    }
    if (!(flags & OLIB_FILE_MATCH_NOCASE)) {
        return Matches(line, szPattern, flags) ? 1 : 0;
    }
    char *szLine = UpperCopy(line, pCode);
    char *szPattern2 = szLine != nullptr ? UpperCopy(szPattern, pCode) : nullptr;
    int ret = szPattern2 == nullptr ? -1 : Matches(szLine, szPattern2, flags) ? 1 : 0;
    free(szLine);
    free(szPattern2);
    return ret;
}

int CreateWithLine(const char *szFile, const char *szLine)
{
    OLIBFILEREWRITE rw;
    if (OLIBCFileRewriteBegin(&rw, szFile, nullptr) != 0) {
        return -1;
    }
    if (szLine != nullptr && (fputs(szLine, rw.fpOut) == EOF || fputc('\n', rw.fpOut) == EOF)) {
        OLIBCErrSetEx(WriteError(errno), ORVA_SRC, __LINE__);
        OLIBCFileRewriteAbort(&rw);
        return -1;
    }
    return OLIBCFileRewriteCommit(&rw);
}

uint32_t AppendLine(FILE *fp, std::string_view line)
{
    int fd = fileno(fp);
    off_t cbOld = lseek(fd, 0, SEEK_END);
    if (cbOld < 0) {
        return ORVA_ERR_STAT;
    }
    bool fNeedLf = false;
    if (cbOld > 0) {
        char c = '\0';
        if (pread(fd, &c, 1, cbOld - 1) != 1) {
            return ORVA_ERR_READ;
        }
        fNeedLf = c != '\n';
    }
    if (fseeko(fp, 0, SEEK_END) != 0) {
        return ORVA_ERR_WRITE;
    }
    bool fOk = (!fNeedLf || fputc('\n', fp) != EOF) && Put(fp, line) && fputc('\n', fp) != EOF &&
               fflush(fp) == 0 && fsync(fd) == 0;
    if (!fOk) {
        uint32_t code = WriteError(errno);
        // No half line stays behind.
        __fpurge(fp);
        if (ftruncate(fd, cbOld) == 0) {
            fsync(fd);
        }
        return code;
    }
    return 0;
}

}  // namespace orva::file
