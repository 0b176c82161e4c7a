#include <errno.h>
#include <stdio.h>

#include "file_internal.h"
#include "orva/errcheck.h"

using namespace orva::file;

extern "C" int OLIBCFileSetKeys(const char *szFile, OLIBSZHASH *pshSet, OLIBSZHASH *pshRemove, const char *szFormat)
{
    ORVA_CHECK_ARG_QUIET(szFile != nullptr && pshSet != nullptr, -1);
    // A line break in a value would write lines of its own; a key that does
    // not read back would add a line each call.
    ORVA_CHECK_ARG_QUIET(HashWritable(pshSet, false) && HashWritable(pshRemove, false, false), -1);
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
    orva::ScopeExit abort([&] { OLIBCFileRewriteAbort(&rw); });
    Text text;
    if (rw.fpIn != nullptr) {
        if (uint32_t code = ReadAll(fileno(rw.fpIn), &text)) {
            ORVA_ERR_SET(code == ORVA_ERR_READ ? ORVA_ERR_WRITE : code);
            return -1;
        }
    }

    int nCount = 0;
    std::string_view all = text.View();
    Lines lines(all);
    std::string_view line;
    while (lines.Next(&line)) {
        // The line is handed on as a string in place: its end is cut for the
        // call and put back.
        char *pEnd = text.pData + (line.data() - all.data()) + line.size();
        char cSaved = *pEnd;
        *pEnd = '\0';
        int ret = OLIBILineKeyMoveHash2File(rw.fpOut, line.data(), pshSet, pshRemove, szFormat);
        *pEnd = cSaved;
        if (ret < 0) {
            std::string_view shown = StripLf(line);
            ORVA_LOG("OLIBILineKeyMoveHash2File() failed! szBuf=%.*s, szFormat=%s", static_cast<int>(shown.size()),
                     shown.data(), szFormat);
            return -1;
        }
        if (ret > 0) {
            nCount++;
        } else if (!Put(rw.fpOut, line)) {
            OLIBCErrSetEx(WriteError(errno), ORVA_SRC, __LINE__);
            return -1;
        }
    }

    // Keys not met in the file go at its end, in the hash's order.
    OLIBSZLIST *pslKeys = OLIBCSzListAlloc(1024);
    orva::ScopeExit freeKeys([&] { OLIBCSzListFree(pslKeys); });
    if (pslKeys == nullptr || OLIBCSzHashEnumKey(pshSet, &pslKeys) < 0) {
        ORVA_LOG("OLIBCSzHashEnumKey() failed!");
        return -1;
    }
    bool fNeedLf = !all.empty() && all.back() != '\n';
    for (int32_t i = 0; i < pslKeys->nItem; i++) {
        const char *szKey = pslKeys->item[i];
        if ((fNeedLf && fputc('\n', rw.fpOut) == EOF) ||
            fprintf(rw.fpOut, szFormat, szKey, OLIBCSzHashGetValue(pshSet, szKey)) < 0) {
            OLIBCErrSetEx(WriteError(errno), ORVA_SRC, __LINE__);
            return -1;
        }
        fNeedLf = false;
        nCount++;
    }
    abort.Release();
    if (OLIBCFileRewriteCommit(&rw) != 0) {
        return -1;
    }
    return nCount;
}
