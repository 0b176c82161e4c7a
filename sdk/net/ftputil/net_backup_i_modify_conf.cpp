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
    // A rule is its line and the lines it continues onto with a trailing
    // backslash, read as the TCP wrapper joins them: taken or kept whole.
    std::string rule;
    std::string work;
    std::string field;
    bool fMore = true;
    while (fMore) {
        rule.clear();
        work.clear();
        ssize_t cch;
        while ((cch = getline(&pBuf, &cbBuf, rw.fpIn)) >= 0) {
            rule.append(pBuf, static_cast<size_t>(cch));
            const bool fContinued = cch >= 2 && pBuf[cch - 1] == '\n' && pBuf[cch - 2] == '\\';
            work.append(pBuf, static_cast<size_t>(fContinued ? cch - 2 : cch));
            if (!fContinued) {
                break;
            }
        }
        fMore = cch >= 0;
        if (rule.empty()) {
            break;
        }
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
        // Kept rules go out byte for byte.
        if (fwrite(rule.data(), 1, rule.size(), rw.fpOut) != rule.size()) {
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
