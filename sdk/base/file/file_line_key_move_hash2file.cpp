/*
 * Applies pending changes to one key line: a key found in pshRemove is dropped, one found in
 * pshSet is printed with its new value, and the used entry leaves its hash. It returns 1 when a
 * hash claimed the line, 0 when none did or the line holds no key, and -1 on failure.
 */
#include <errno.h>
#include <stdio.h>

#include "file_internal.h"
#include "orva/errcheck.h"

using namespace orva::file;

extern "C" int OLIBILineKeyMoveHash2File(FILE *fpOut, const char *szLine, OLIBSZHASH *pshSet, OLIBSZHASH *pshRemove,
                                         const char *szFormat)
{
    ORVA_CHECK_ARG_QUIET(fpOut != nullptr && szLine != nullptr && pshSet != nullptr, -1);
    // The whole line trimmed first: a blank before '#' still makes a comment.
    std::string_view trimmed = TrimSpace(szLine);
    KeyLine kl;
    if (trimmed.empty() || trimmed[0] == '\n' || !ParseKeyLine(trimmed, &kl)) {
        return 0;
    }
    Scratch scratch;
    const char *szKey = scratch.Copy(kl.key);
    if (szKey == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    // Removal is looked up first, so a key in both hashes writes nothing and keeps its entry in
    // pshSet.
    if (pshRemove != nullptr && OLIBCSzHashGetValue(pshRemove, szKey) != nullptr) {
        if (OLIBCSzHashRemoveKey(pshRemove, szKey) == nullptr) {
            ORVA_LOG("OLIBCSzHashRemoveKey() szKey=%s", szKey);
            return -1;
        }
        return 1;
    }
    const char *szValue = OLIBCSzHashGetValue(pshSet, szKey);
    if (szValue == nullptr) {
        return 0;
    }
    if (fprintf(fpOut, szFormat != nullptr ? szFormat : OLIB_FILE_LINE_FORMAT, szKey, szValue) < 0) {
        OLIBCErrSetEx(WriteError(errno), ORVA_SRC, __LINE__);
        return -1;
    }
    // Removed only after the write, so a later line with the same key finds no value and returns
    // 0.
    if (OLIBCSzHashRemoveKey(pshSet, szKey) == nullptr) {
        ORVA_LOG("OLIBCSzHashRemoveKey() szKey=%s", szKey);
        return -1;
    }
    return 1;
}
