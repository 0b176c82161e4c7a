/*
 * Writes the meta list as text, one section for each record: the name in brackets, then a line for
 * the description and one for the reused space id. The rewrite helper puts the new file in place
 * only at the commit, so a failed write keeps the old one. A null list gives an empty file.
 */
#include <stdio.h>
#include <string.h>

#include "orva/errcheck.h"
#include "orva/file.h"
#include "space_internal.h"

namespace {

// A text of a record on one line: a line break in a description would
// start a section of its own for the file's readers.
void OneLine(FILE *fp, const char *szText, size_t cbField)
{
    // Bounded by the field size too, so a field filled to its last byte without a terminator is
    // not read past its end. "a\nb" comes out as "a b".
    for (size_t i = 0; i < cbField && szText[i] != '\0'; i++) {
        fputc(szText[i] == '\n' || szText[i] == '\r' ? ' ' : szText[i], fp);
    }
}

}  // namespace

extern "C" int ORVASpaceMetaDump2File(const ORVASPACEMETA *pList)
{
    if (ORVASpaceTmpFolderCreate() != 0) {
        ORVA_LOG("failed to write space meta file [%s], errno=%m", ORVA_SPACE_META_FILE);
        return -1;
    }
    OLIBFILEREWRITE rw;
    if (OLIBCFileRewriteBegin(&rw, ORVA_SPACE_META_FILE, nullptr) != 0) {
        ORVA_LOG("failed to write space meta file [%s], errno=%m", ORVA_SPACE_META_FILE);
        return -1;
    }
    for (const ORVASPACEMETA *p = pList; p != nullptr; p = p->pNext) {
        fputs("[", rw.fpOut);
        OneLine(rw.fpOut, p->szName, sizeof(p->szName));
        fputs("]\n\t desc=\"", rw.fpOut);
        OneLine(rw.fpOut, p->szDescription, sizeof(p->szDescription));
        fputs("\"\n\t reuse_space_id=\"", rw.fpOut);
        OneLine(rw.fpOut, p->szReuseSpaceId, sizeof(p->szReuseSpaceId));
        fputs("\"\n", rw.fpOut);
    }
    // The writes above are not checked one by one. The stream keeps its error flag, so one test
    // covers the whole loop.
    if (ferror(rw.fpOut)) {
        OLIBCFileRewriteAbort(&rw);
        ORVA_LOG("failed to write space meta file [%s], errno=%m", ORVA_SPACE_META_FILE);
        return -1;
    }
    if (OLIBCFileRewriteCommit(&rw) != 0) {
        ORVA_LOG("failed to write space meta file [%s], errno=%m", ORVA_SPACE_META_FILE);
        return -1;
    }
    return 0;
}
