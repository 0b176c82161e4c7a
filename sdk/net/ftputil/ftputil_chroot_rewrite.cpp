/*
 * Filters the old chroot list line by line into a replacement and then appends the new names.
 * Every failure after a successful begin aborts the rewrite, so a partial list is not committed.
 * pslAdd shrinks on the way: what it still holds once the old list is read is what has to be
 * written.
 */
#include <string.h>

#include "ftputil_internal.h"
#include "orva/errcheck.h"
#include "orva/file.h"

namespace orva::ftputil {

namespace {

bool WriteLine(FILE *fp, const char *pLine, size_t cch)
{
    return fwrite(pLine, 1, cch, fp) == cch && fputc('\n', fp) != EOF;
}

}  // namespace

int ChrootRewrite(FILE *fpIn, OLIBSZLIST *pslAdd, const OLIBSZLIST *pslDel)
{
    OLIBFILEREWRITE rw;
    if (OLIBCFileRewriteBegin(&rw, ORVA_FTP_CHROOT_CONF, fpIn) != 0) {
        return -1;
    }
    std::string line;
    while (rw.fpIn != nullptr && ReadLine(rw.fpIn, &line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        // Deletion is tested first, so a name in both lists loses its old line, stays in pslAdd
        // and is appended at the end.
        if (pslDel != nullptr && ListCaseIndex(pslDel, line.c_str()) >= 0) {
            continue;
        }
        if (pslAdd != nullptr) {
            // Repeats because pslAdd may hold the name more than once, as "bob" and "Bob".
            for (int i; (i = ListCaseIndex(pslAdd, line.c_str())) >= 0;) {
                OLIBCSzListRemove(pslAdd, i);
            }
        }
        if (!WriteLine(rw.fpOut, line.data(), line.size())) {
            ORVA_ERR_SET(ORVA_ERR_WRITE);
            OLIBCFileRewriteAbort(&rw);
            return -1;
        }
    }
    // ReadLine returns false on a read error as it does at the end; without this test a half-read
    // list would be committed.
    if (rw.fpIn != nullptr && ferror(rw.fpIn)) {
        ORVA_LOG("failed to read %s", ORVA_FTP_CHROOT_CONF);
        ORVA_ERR_SET(ORVA_ERR_READ);
        OLIBCFileRewriteAbort(&rw);
        return -1;
    }
    for (int i = 0; pslAdd != nullptr && i < pslAdd->nItem; ++i) {
        const char *szName = pslAdd->item[i];
        if (szName != pslAdd->pEmpty && !WriteLine(rw.fpOut, szName, strlen(szName))) {
            ORVA_ERR_SET(ORVA_ERR_WRITE);
            OLIBCFileRewriteAbort(&rw);
            return -1;
        }
    }
    return OLIBCFileRewriteCommit(&rw);
}

bool ListHasLineBreak(const OLIBSZLIST *pslList)
{
    for (int i = 0; i < pslList->nItem; ++i) {
        if (strpbrk(pslList->item[i], "\r\n") != nullptr) {
            return true;
        }
    }
    return false;
}

}  // namespace orva::ftputil
