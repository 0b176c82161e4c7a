/*
 * Writes the space list as the XML map file. MapDocument builds the whole text in memory, which
 * then goes through the begin, write and commit steps of the rewrite helper, so the new map takes
 * the old one's place only at the commit.
 */
#include <stdio.h>

#include <string>

#include "orva/errcheck.h"
#include "orva/file.h"
#include "space_internal.h"

extern "C" int ORVASpaceMapFileWrite(const ORVASPACEINFO *pList)
{
    if (ORVASpaceTmpFolderCreate() != 0) {
        ORVA_LOG("Failed to create '/tmp/space'");
        return -1;
    }
    // Built whole first: a value that cannot be written leaves the old map.
    std::string text;
    if (!orva::space::MapDocument(pList, false, &text)) {
        return -1;
    }
    OLIBFILEREWRITE rw;
    if (OLIBCFileRewriteBegin(&rw, ORVA_SPACE_MAP_FILE, nullptr) != 0) {
        ORVA_LOG("Failed to fopen '/tmp/space/space_mapping.xml.tmp', errno=%m");
        return -1;
    }
    // A short write, as on a full disk, has to end in an abort rather than a commit, or a cut-off
    // map would replace the good one.
    if (fwrite(text.data(), 1, text.size(), rw.fpOut) != text.size()) {
        ORVA_LOG("Failed to fopen '/tmp/space/space_mapping.xml.tmp', errno=%m");
        OLIBCFileRewriteAbort(&rw);
        return -1;
    }
    if (OLIBCFileRewriteCommit(&rw) != 0) {
        ORVA_LOG("Failed to rename /tmp/space/space_mapping.xml.tmp to /tmp/space/space_mapping.xml, errno=%m");
        return -1;
    }
    return 0;
}
