#include <errno.h>
#include <stdio.h>

#include "file_internal.h"
#include "orva/errcheck.h"

using namespace orva::file;

extern "C" int OLIBCFileAddSection(const char *szFile, const char *szSection, const OLIBSZHASH *pshHash,
                                   const char *szFormat)
{
    ORVA_CHECK_ARG_QUIET(szFile != nullptr && szSection != nullptr && pshHash != nullptr, -1);
    // A line break in the name, a key or a value would write lines of its
    // own; a bad format would fail half-way.
    ORVA_CHECK_ARG_QUIET(!BreaksLine(szSection) && !HashBreaksLine(pshHash) && OLIBCFileCheckFormat(szFormat), -1);
    FILE *fp = nullptr;
    bool fCreated = false;
    if (uint32_t code = OpenForAppend(szFile, &fp, &fCreated)) {
        ORVA_ERR_SET(code);
        return -1;
    }
    Text text;
    if (uint32_t code = ReadAll(fileno(fp), &text)) {
        ORVA_ERR_SET(code);
        fclose(fp);
        return -1;
    }
    Lines lines(text.View());
    std::string_view line;
    while (lines.Next(&line)) {
        if (OLIBCFileMatchSection(line.data(), line.size(), szSection) == 1) {
            fclose(fp);
            return 0;
        }
    }
    // The header starts a line of its own; an empty file gets an empty line.
    bool fOk = (text.cb != 0 && text.pData[text.cb - 1] == '\n') || fputc('\n', fp) != EOF;
    if (fOk && OLIBCSzHash2File(fp, szSection, pshHash, szFormat) != 0) {
        fOk = false;
        errno = OLIBCErrGet() == ORVA_ERR_NO_SPACE ? ENOSPC : EIO;
    }
    if (uint32_t code = FinishAppend(fp, szFile, static_cast<off_t>(text.cb), fCreated, fOk)) {
        ORVA_ERR_SET(code);
        return -1;
    }
    return 1;
}
