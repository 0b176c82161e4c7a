#include <stdio.h>
#include <stdlib.h>

#include "ftputil_internal.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/string.h"

using namespace orva::ftputil;

extern "C" int NetBackupIModifyConf(OLIBSZHASH **ppshDel)
{
    ORVA_CHECK_ARG_QUIET(ppshDel != nullptr && *ppshDel != nullptr, -1);
    FILE *fpIn = fopen(ORVA_FTP_HOSTS_DENY, "re");
    if (fpIn == nullptr) {
        ORVA_LOG("failed to open %s (%m)", ORVA_FTP_HOSTS_DENY);
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return -1;
    }
    // The new list is made beside the old one (owner and mode kept) and
    // dropped when nothing is removed: the old file is then never touched.
    OLIBFILEREWRITE rw;
    if (OLIBCFileRewriteBegin(&rw, ORVA_FTP_HOSTS_DENY, fpIn) != 0) {
        return -1;
    }
    char *pBuf = nullptr;
    size_t cbBuf = 0;
    orva::ScopeExit freeBuf([&] { free(pBuf); });
    int cRemoved = 0;
    std::string work;
    std::string field;
    for (ssize_t cch; (cch = getline(&pBuf, &cbBuf, rw.fpIn)) >= 0;) {
        work.assign(pBuf, static_cast<size_t>(cch));
        if (OLIBCStrTrimSpace(work.data(), nullptr) < 0) {
            ORVA_LOG("OLIBCStrTrimSpace error!!");
            OLIBCFileRewriteAbort(&rw);
            return -1;
        }
        const char *szWork = work.c_str();
        if (szWork[0] != '#' && DenyClientField(szWork, &field) &&
            OLIBCSzHashGetValue(*ppshDel, field.c_str()) != nullptr) {
            ++cRemoved;
            continue;
        }
        // Kept lines go out byte for byte.
        if (fwrite(pBuf, 1, static_cast<size_t>(cch), rw.fpOut) != static_cast<size_t>(cch)) {
            ORVA_LOG("fputs(szBuf, pfStreamOut) failed; [szBuf] == [%s]", szWork);
            ORVA_ERR_SET(ORVA_ERR_WRITE);
            OLIBCFileRewriteAbort(&rw);
            return -1;
        }
    }
    if (ferror(rw.fpIn)) {
        ORVA_LOG("failed to read %s", ORVA_FTP_HOSTS_DENY);
        ORVA_ERR_SET(ORVA_ERR_READ);
        OLIBCFileRewriteAbort(&rw);
        return -1;
    }
    if (cRemoved == 0) {
        OLIBCFileRewriteAbort(&rw);
        return 0;
    }
    if (OLIBCFileRewriteCommit(&rw) != 0) {
        ORVA_LOG("failed to replace %s [0x%04X]", ORVA_FTP_HOSTS_DENY, OLIBCErrGet());
        return -1;
    }
    return cRemoved;
}
