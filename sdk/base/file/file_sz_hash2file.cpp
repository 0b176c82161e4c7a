#include <errno.h>
#include <stdio.h>

#include "file_internal.h"
#include "orva/errcheck.h"

namespace orva::file {

namespace {

// Whether a comment line of kept reads back as szKey.
bool CommentKept(std::string_view kept, std::string_view key)
{
    Lines lines(kept);
    std::string_view line;
    while (lines.Next(&line)) {
        if (IsComment(line) && PairKey(line) == key) {
            return true;
        }
    }
    return false;
}

}  // namespace

int Hash2File(FILE *fpOut, const char *szSection, const OLIBSZHASH *pshHash, const char *szFormat,
              std::string_view kept)
{
    if (szFormat == nullptr) {
        szFormat = OLIB_FILE_LINE_FORMAT;
    }
    // A key that does not read back would write a line that is not its own.
    // One shaped as a comment is a comment line the section reader took for
    // a pair: it reads back as itself from a line of the format too.
    if (!OLIBCFileCheckFormat(szFormat) || !HashWritable(pshHash, true, false)) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    if (szSection != nullptr && fprintf(fpOut, "[%s]\n", szSection) < 0) {
        OLIBCErrSetEx(WriteError(errno), ORVA_SRC, __LINE__);
        return -1;
    }
    for (int32_t i = 0; pshHash != nullptr && i < pshHash->nBuckets; i++) {
        const OLIBSZHASHSLOT &slot = pshHash->slot[i];
        if (slot.szKey == nullptr || (IsComment(slot.szKey) && CommentKept(kept, slot.szKey))) {
            continue;
        }
        if (fprintf(fpOut, szFormat, slot.szKey, slot.szValue) < 0) {
            OLIBCErrSetEx(WriteError(errno), ORVA_SRC, __LINE__);
            return -1;
        }
    }
    return 0;
}

}  // namespace orva::file

extern "C" int OLIBCSzHash2File(FILE *fpOut, const char *szSection, const OLIBSZHASH *pshHash, const char *szFormat)
{
    ORVA_CHECK_ARG_QUIET(fpOut != nullptr, -1);
    return orva::file::Hash2File(fpOut, szSection, pshHash, szFormat, {});
}
