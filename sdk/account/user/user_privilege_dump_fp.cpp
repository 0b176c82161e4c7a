/*
 * Writes one user's line: the name, a colon, the ids with colons between them, and a line end.
 * Each id is encoded first, so a colon inside it is not read as a separator. The name goes out as
 * it stands, and a failure part-way leaves the start of the line in the stream.
 */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "orva/errcheck.h"
#include "orva/mresult.h"
#include "orva/string.h"
#include "user_files_internal.h"

namespace {

// Ids are text, never a format: fputs only.
bool Put(FILE *fp, const char *szText)
{
    if (fputs(szText, fp) < 0) {
        OLIBCErrSetEx(errno == ENOSPC ? ORVA_ERR_NO_SPACE : ORVA_ERR_WRITE, ORVA_SRC, __LINE__);
        return false;
    }
    return true;
}

}  // namespace

extern "C" int OLIBUserPrivilegeDumpFp(FILE *fp, const char *szName, const OLIBSZLIST *pslIds)
{
    ORVA_CHECK_ARG(((void *)0) != fp, -1);
    ORVA_CHECK_ARG(((void *)0) != szName, -1);
    ORVA_CHECK_ARG(((void *)0) != pslIds, -1);
    if (!Put(fp, szName) || !Put(fp, ":")) {
        return -1;
    }
    char *pBuf = nullptr;
    size_t cbBuf = 0;
    // One buffer serves all ids, growing as needed, and is freed on every return.
    orva::ScopeExit freeBuf([&] { free(pBuf); });
    bool fFirst = true;
    for (int i = 0; i < pslIds->nItem; i++) {
        const char *szId = pslIds->item[i];
        if (szId == pslIds->pEmpty) {
            continue;  // a hole, no id
        }
        // Room for every character becoming two, plus the NUL: an id of 5 characters asks for 11
        // bytes.
        if (OLIBCCheckAndRealloc(reinterpret_cast<void **>(&pBuf), &cbBuf, 2 * strlen(szId) + 1) != 0) {
            ORVA_LOG("reallocf failed.");
            return -1;
        }
        if (OLIBCStrEncodeColon(szId, pBuf, cbBuf) < 0) {
            ORVA_LOG("OLIBCStrEncodeColon failed. error[0x%04X %s:%d]", OLIBCErrGet(), OLIBCErrGetFile(),
                     OLIBCErrGetLine());
            return -1;
        }
        // The flag, not the index, decides on the colon: after a hole at index 0, the id at 1
        // still comes first.
        if ((!fFirst && !Put(fp, ":")) || !Put(fp, pBuf)) {
            return -1;
        }
        fFirst = false;
    }
    return Put(fp, "\n") ? 0 : -1;
}
