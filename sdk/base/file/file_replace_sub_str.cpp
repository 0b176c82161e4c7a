#include <errno.h>
#include <stdio.h>

#include "file_internal.h"
#include "orva/errcheck.h"

using namespace orva::file;

extern "C" int OLIBCFileReplaceSubStr(const char *szFile, const char *szOld, const char *szNew)
{
    ORVA_CHECK_ARG_QUIET(szFile != nullptr && szOld != nullptr && szNew != nullptr && szOld[0] != '\0', -1);
    FILE *fpIn = fopen(szFile, "re");
    if (fpIn == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return -1;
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
    const std::string_view oldText(szOld);
    const std::string_view newText(szNew);
    std::string_view all = text.View();
    size_t offCopied = 0;
    int nReplaced = 0;
    bool fOk = true;
    Lines lines(all);
    std::string_view line;
    while (fOk && lines.Next(&line)) {
        // Left to right without overlap, within the line only.
        size_t offLine = static_cast<size_t>(line.data() - all.data());
        for (size_t pos = line.find(oldText); fOk && pos != std::string_view::npos;
             pos = line.find(oldText, pos + oldText.size())) {
            fOk = Put(rw.fpOut, all.substr(offCopied, offLine + pos - offCopied)) && Put(rw.fpOut, newText);
            offCopied = offLine + pos + oldText.size();
            nReplaced++;
        }
    }
    if (fOk && nReplaced == 0) {
        OLIBCFileRewriteAbort(&rw);
        ORVA_ERR_SET(ORVA_ERR_NOT_FOUND);
        return 0;
    }
    if (!fOk || !Put(rw.fpOut, all.substr(offCopied))) {
        OLIBCErrSetEx(WriteError(errno), ORVA_SRC, __LINE__);
        OLIBCFileRewriteAbort(&rw);
        return -1;
    }
    return OLIBCFileRewriteCommit(&rw) == 0 ? nReplaced : -1;
}
