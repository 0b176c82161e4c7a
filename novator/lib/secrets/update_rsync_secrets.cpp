/*
 * Re-encodes the secret on the first line of "/etc/rsyncd.secrets" with UpdateEncryptPassCode and
 * puts the result back through a file rewrite. The line is read and checked before the rewrite
 * begins, so a format error leaves the file alone. One stream serves both phases: getline has
 * consumed the first line, and the copy loop goes on from there with the rest.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <syslog.h>

#include <string>

#include "novator/updt.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "secrets_internal.h"

// Only the first line's secret is re-encoded; the file is rewritten (owner
// and mode kept) only when that secret changed.
int UPDTIRsyncSecrets(bool *pfWriteFailed)
{
    const char kFile[] = "/etc/rsyncd.secrets";
    FILE *fpIn = fopen(kFile, "re");
    if (fpIn == nullptr) {
        ORVA_LOG("Open rsyncd.secrets Fail!!! ");
        ORVA_LOG("%s", "UpdateRsyncSecrets");
        return -1;
    }
    char *pLine = nullptr;
    size_t cbLine = 0;
    const ssize_t cchLine = getline(&pLine, &cbLine, fpIn);
    int ret = 0;
    if (cchLine <= 0) {
        ORVA_LOG("%s can not get content from file ", kFile);
        ret = -1;
    } else {
        const std::string line(pLine, static_cast<size_t>(cchLine));
        const size_t colon = line.find(':');
        const size_t bar = colon == std::string::npos ? std::string::npos : line.find('|', colon + 1);
        char *szNew = nullptr;
        // The bar is searched for behind the colon, so one in front of it does not count. The
        // newline is required because the length of the secret is worked out with it.
        if (bar == std::string::npos || line.back() != '\n') {
            ORVA_LOG("%s format error! ", kFile);
            ret = -1;
        } else {
            // For "u:p|abc\n" the size is 8 and the bar is at 3, so 8 - 3 - 2 = 3 characters are
            // taken from index 4: "abc".
            const std::string secret = line.substr(bar + 1, line.size() - bar - 2);
            if (UpdateEncryptPassCode(secret.c_str(), static_cast<int>(secret.size()), &szNew) < 0) {
                ret = -1;
            } else if (secret != szNew) {
                OLIBFILEREWRITE rw;
                bool fOk = OLIBCFileRewriteBegin(&rw, kFile, fpIn) == 0;
                fpIn = nullptr;  // the rewrite owns it now
                if (fOk) {
                    // The name part byte for byte, whatever it holds.
                    fOk = fwrite(line.data(), 1, bar + 1, rw.fpOut) == bar + 1 && fprintf(rw.fpOut, "%s\n", szNew) >= 0;
                    char buf[8192];
                    size_t cb;
                    while (fOk && (cb = fread(buf, 1, sizeof(buf), rw.fpIn)) > 0) {
                        fOk = fwrite(buf, 1, cb, rw.fpOut) == cb;
                    }
                    // fread returns 0 at the end of the file and on an error alike; without this
                    // check a copy cut short would be committed.
                    fOk = fOk && ferror(rw.fpIn) == 0;
                    if (!fOk) {
                        OLIBCFileRewriteAbort(&rw);
                    } else {
                        fOk = OLIBCFileRewriteCommit(&rw) == 0;
                    }
                }
                if (!fOk) {
                    ORVA_LOG("failed to rewrite %s", kFile);
                    ret = -1;
                    *pfWriteFailed = true;
                }
            }
        }
    }
    // Still set only when no rewrite was begun. After a begin, even a failed one, closing it here
    // would be a second close.
    if (fpIn != nullptr) {
        fclose(fpIn);
    }
    if (pLine != nullptr) {
        explicit_bzero(pLine, cbLine);
    }
    free(pLine);
    ORVA_LOG("%s", "UpdateRsyncSecrets");
    return ret;
}

// The flag is written without a null check, so a caller with no interest in it still has to pass
// one.
extern "C" int UpdateRsyncSecrets(void)
{
    bool fWriteFailed = false;
    return UPDTIRsyncSecrets(&fWriteFailed);
}
