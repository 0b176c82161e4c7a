#include <errno.h>
#include <stdio.h>

#include "file_internal.h"
#include "orva/errcheck.h"

using namespace orva::file;

extern "C" int OLIBCFileAddSection(const char *szFile, const char *szSection, const OLIBSZHASH *pshHash,
                                   const char *szFormat)
{
    ORVA_CHECK_ARG_QUIET(szFile != nullptr && szSection != nullptr && pshHash != nullptr, -1);
    // A line break in the name or a value would write lines of its own, a
    // key that does not read back a line that is not its own; a bad format
    // would fail half-way.
    ORVA_CHECK_ARG_QUIET(!BreaksLine(szSection) && HashWritable(pshHash, true) && OLIBCFileCheckFormat(szFormat), -1);
    // A link at the name is refused, as by OLIBCFileAddLine.
    FILE *fp = nullptr;
    int err = 0;
    if (uint32_t code = OpenToRewrite(szFile, &fp, &err); code != 0 && err != ENOENT) {
        ORVA_ERR_SET(code);
        return -1;
    }
    // The section reaches the file with the rewrite, whole or not at all,
    // also in a file made here.
    OLIBFILEREWRITE rw;
    if (OLIBCFileRewriteBegin(&rw, szFile, fp) != 0) {
        return -1;
    }
    Text text;
    if (rw.fpIn != nullptr) {
        if (uint32_t code = ReadAll(fileno(rw.fpIn), &text)) {
            ORVA_ERR_SET(code);
            OLIBCFileRewriteAbort(&rw);
            return -1;
        }
    }
    Lines lines(text.View());
    std::string_view line;
    while (lines.Next(&line)) {
        if (OLIBCFileMatchSection(line.data(), line.size(), szSection) == 1) {
            OLIBCFileRewriteAbort(&rw);
            return 0;
        }
    }
    // The header starts a line of its own; an empty file gets an empty line.
    bool fOk = Put(rw.fpOut, text.View()) &&
               ((text.cb != 0 && text.pData[text.cb - 1] == '\n') || fputc('\n', rw.fpOut) != EOF);
    if (!fOk) {
        OLIBCErrSetEx(WriteError(errno), ORVA_SRC, __LINE__);
        OLIBCFileRewriteAbort(&rw);
        return -1;
    }
    if (OLIBCSzHash2File(rw.fpOut, szSection, pshHash, szFormat) != 0) {
        OLIBCFileRewriteAbort(&rw);
        return -1;
    }
    return OLIBCFileRewriteCommit(&rw) == 0 ? 1 : -1;
}
