#include <errno.h>
#include <stdio.h>

#include "file_internal.h"
#include "orva/errcheck.h"

using orva::file::WriteError;

extern "C" int OLIBCSzHash2File(FILE *fpOut, const char *szSection, const OLIBSZHASH *pshHash, const char *szFormat)
{
    ORVA_CHECK_ARG_QUIET(fpOut != nullptr, -1);
    if (szFormat == nullptr) {
        szFormat = OLIB_FILE_LINE_FORMAT;
    }
    // A key that does not read back would write a line that is not its own.
    if (!OLIBCFileCheckFormat(szFormat) || !orva::file::HashWritable(pshHash, true, false)) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    if (szSection != nullptr && fprintf(fpOut, "[%s]\n", szSection) < 0) {
        OLIBCErrSetEx(WriteError(errno), ORVA_SRC, __LINE__);
        return -1;
    }
    for (int32_t i = 0; pshHash != nullptr && i < pshHash->nBuckets; i++) {
        const OLIBSZHASHSLOT &slot = pshHash->slot[i];
        if (slot.szKey != nullptr && fprintf(fpOut, szFormat, slot.szKey, slot.szValue) < 0) {
            OLIBCErrSetEx(WriteError(errno), ORVA_SRC, __LINE__);
            return -1;
        }
    }
    return 0;
}
