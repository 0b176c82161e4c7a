#include <errno.h>
#include <stdio.h>

#include "file_internal.h"
#include "orva/errcheck.h"

using namespace orva::file;

extern "C" int OLIBCFileRemoveKey(const char *szFile, const char *szKey)
{
    ORVA_CHECK_ARG_QUIET(szFile != nullptr && szKey != nullptr, -1);
    // A file that cannot be opened is -1 with the record as it was.
    FILE *fpIn = fopen(szFile, "re");
    if (fpIn == nullptr) {
        return -1;
    }
    OLIBFILEREWRITE rw;
    if (OLIBCFileRewriteBegin(&rw, szFile, fpIn) != 0) {
        return -1;
    }
    Text text;
    if (uint32_t code = ReadAll(fileno(rw.fpIn), &text)) {
        ORVA_ERR_SET(code == ORVA_ERR_READ ? ORVA_ERR_WRITE : code);
        OLIBCFileRewriteAbort(&rw);
        return -1;
    }
    const std::string_view key(szKey);
    std::string_view all = text.View();
    size_t offCopied = 0;
    int nRemoved = 0;
    bool fOk = true;
    LinesWith lines(all, szKey);
    std::string_view line;
    KeyLine kl;
    while (fOk && lines.Next(&line)) {
        if (!MayHaveKey(line, key) || !ParseKeyLine(line, &kl) || kl.key != key) {
            continue;
        }
        size_t offLine = static_cast<size_t>(line.data() - all.data());
        fOk = Put(rw.fpOut, all.substr(offCopied, offLine - offCopied));
        offCopied = offLine + line.size();
        nRemoved++;
    }
    if (fOk && nRemoved == 0) {
        OLIBCFileRewriteAbort(&rw);
        ORVA_ERR_SET(ORVA_ERR_NOT_FOUND);
        return 0;
    }
    if (!fOk || !Put(rw.fpOut, all.substr(offCopied))) {
        OLIBCErrSetEx(WriteError(errno), ORVA_SRC, __LINE__);
        OLIBCFileRewriteAbort(&rw);
        return -1;
    }
    if (OLIBCFileRewriteCommit(&rw) != 0) {
        return -1;
    }
    return nRemoved;
}
