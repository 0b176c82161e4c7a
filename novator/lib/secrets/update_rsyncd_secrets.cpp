/*
 * Rewrites "/etc/rsyncd.secrets" so that each line kept has the form "name|secret" with the secret
 * in Base64, under a fixed owner and mode. Lines are trimmed, cut at the first bar and passed to
 * StoredSecret, which reuses one decode buffer from line to line. A line skipped on the way is not
 * written to the new file and does not fail the step; a read, write or commit error does.
 */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <syslog.h>

#include <string>

#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/encoding.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/mresult.h"
#include "orva/string.h"

namespace {

const char kSecrets[] = "/etc/rsyncd.secrets";

// The secret as the daemon's helpers read it back: kept when it already is
// Base64, else the Base64 of the secret and (unless its length is a
// multiple of 3) its terminator. False when it cannot be encoded.
bool StoredSecret(const char *szSecret, std::string *pOut, unsigned char **ppDecoded, size_t *pcbDecoded)
{
    const size_t cch = strlen(szSecret);
    // The first call starts with a null buffer of size 0, and cch + 1 is at least 1, so the buffer
    // is allocated here even for an empty secret.
    if (cch + 1 > *pcbDecoded) {
        *ppDecoded = static_cast<unsigned char *>(OLIBCReallocf(*ppDecoded, cch + 1));
        *pcbDecoded = *ppDecoded != nullptr ? cch + 1 : 0;
        if (*ppDecoded == nullptr) {
            return false;
        }
    }
    size_t cbOut = cch;
    // The decoded bytes are not used, only whether decoding works. Text that an earlier run
    // encoded passes this test and is not encoded twice.
    if (ORVAEncodingBase64Decode(szSecret, cch, *ppDecoded, &cbOut) == 1) {
        explicit_bzero(*ppDecoded, *pcbDecoded);
        pOut->assign(szSecret);
        return true;
    }
    explicit_bzero(*ppDecoded, *pcbDecoded);
    // Not the one-line encoder: it drops what lies beyond its shared buffer.
    const size_t cbEncoded = 4 * ((cch + 1 + 2) / 3) + 1;
    pOut->assign(cbEncoded, '\0');
    if (ORVAEncodingBase64Encode(szSecret, cch + 1, pOut->data(), cbEncoded, 1) != 1) {
        return false;
    }
    // Cuts the terminator and any unused room, so that size() is the length of the text.
    pOut->resize(strlen(pOut->c_str()));
    return true;
}

}  // namespace

extern "C" int UpdateRsyncdSecrets(void)
{
    FILE *fpIn = fopen(kSecrets, "re");
    OLIBFILEREWRITE rw;
    if (fpIn == nullptr || OLIBCFileRewriteBegin(&rw, kSecrets, fpIn) != 0) {
        ORVA_LOG("fail to open [%s]! errno=%d/%m", kSecrets, errno);
        return -1;
    }
    // The daemon's group reads the secrets; nobody else may.
    rw.uid = 0;
    // Set between begin and commit, as the rewrite would otherwise keep the old owner and mode.
    rw.gid = 25;
    rw.mode = 0640;

    bool fFailed = false;
    char *pLine = nullptr;
    size_t cbLine = 0;
    unsigned char *pDecoded = nullptr;
    size_t cbDecoded = 0;
    std::string stored;
    while (!fFailed && getline(&pLine, &cbLine, rw.fpIn) > 0) {
        if (OLIBCStrTrimSpace(pLine, nullptr) < 0) {
            ORVA_LOG("OLIBCStrTrimSpace() failed!");
            continue;
        }
        char *pBar = strchr(pLine, '|');
        if (pBar == nullptr) {
            continue;
        }
        *pBar = '\0';
        if (!StoredSecret(pBar + 1, &stored, &pDecoded, &cbDecoded)) {
            // The line was cut at the bar, so what stood behind it stays out of the log.
            ORVA_LOG("SzBase64EncodeOneLine() failed! inputBuf(auth:secret) = [%s]", pLine);
            continue;
        }
        if (fprintf(rw.fpOut, "%s|%s\n", pLine, stored.c_str()) < 0) {
            fFailed = true;
        }
        // The string is reused, and a shorter value on the next line would leave the tail of this
        // one in memory.
        explicit_bzero(stored.data(), stored.size());
    }
    fFailed = fFailed || ferror(rw.fpIn) != 0;
    if (pLine != nullptr) {
        explicit_bzero(pLine, cbLine);
    }
    free(pLine);
    free(pDecoded);
    ORVA_LOG("%s, err=%d", "UpdateRsyncdSecrets", 0);
    if (fFailed) {
        ORVA_LOG("failed to write the new %s", kSecrets);
        OLIBCFileRewriteAbort(&rw);
        return -1;
    }
    // Copied first, so the message below does not depend on what the commit leaves in rw.
    const std::string tmp = rw.szTmp;
    if (OLIBCFileRewriteCommit(&rw) != 0) {
        syslog(LOG_WARNING, "%s:%d rename %s file failed! errno=%d/%m", ORVA_SRC, __LINE__, tmp.c_str(), errno);
        return -1;
    }
    return 0;
}
