#include <errno.h>
#include <stdio.h>

#include "file_internal.h"
#include "orva/errcheck.h"

using namespace orva::file;

namespace {

// The pair readers pass over comments in the first column only, so a line
// such as " #x=1" gives them the key "#x"; this writer leaves every comment
// line as it stands. A key shaped as a comment is taken only when a line of
// the text reads as it (its line is kept, once): written as a new line it
// would be read back by no reader.
bool CommentKeysStand(const OLIBSZHASH *pshHash, std::string_view text)
{
    for (int32_t i = 0; pshHash != nullptr && i < pshHash->nBuckets; i++) {
        const char *szKey = pshHash->slot[i].szKey;
        if (szKey == nullptr || !IsComment(szKey)) {
            continue;
        }
        bool fStands = false;
        Lines lines(text);
        std::string_view line;
        KeyLine kl;
        while (!fStands && lines.Next(&line)) {
            fStands = ParseKeyLine(line, &kl) && kl.fHasEq && kl.key == szKey;
        }
        if (!fStands) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int OLIBCFileSetKeys(const char *szFile, OLIBSZHASH *pshSet, OLIBSZHASH *pshRemove, const char *szFormat)
{
    ORVA_CHECK_ARG_QUIET(szFile != nullptr && pshSet != nullptr, -1);
    // A line break in a value would write lines of its own; a key that does
    // not read back would add a line each call. Keys shaped as comments are
    // looked for in the file below.
    ORVA_CHECK_ARG_QUIET(HashWritable(pshSet, false, true, true) && HashWritable(pshRemove, false, false, true), -1);
    // A format without "=" between key and value or without a line end
    // after it writes a line no reader takes back, or runs on into the next.
    if (!OLIBCFileCheckFormat(szFormat)) {
        return -1;
    }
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

    std::string_view all = text.View();
    if (!CommentKeysStand(pshSet, all) || !CommentKeysStand(pshRemove, all)) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }

    int nCount = 0;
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

    // Keys not met in the file go at its end, in the hash's order; those
    // shaped as comments stand in it as comment lines, kept as they were.
    OLIBSZLIST *pslKeys = OLIBCSzListAlloc(1024);
    orva::ScopeExit freeKeys([&] { OLIBCSzListFree(pslKeys); });
    if (pslKeys == nullptr || OLIBCSzHashEnumKey(pshSet, &pslKeys) < 0) {
        ORVA_LOG("OLIBCSzHashEnumKey() failed!");
        return -1;
    }
    bool fNeedLf = !all.empty() && all.back() != '\n';
    for (int32_t i = 0; i < pslKeys->nItem; i++) {
        const char *szKey = pslKeys->item[i];
        if (IsComment(szKey)) {
            OLIBCSzHashRemoveKey(pshSet, szKey);
            continue;
        }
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
