#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <syslog.h>

#include <string>

#include "secrets_internal.h"
#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/conf.h"
#include "orva/errcheck.h"
#include "orva/file.h"

namespace {

bool IsKeyLine(const std::string &line, const char *szKey)
{
    std::string probe = line;
    const bool fMatch = OLIBCFileLineKeyMatch(probe.data(), szKey) == 1;
    explicit_bzero(probe.data(), probe.size());
    return fMatch;
}

// The value (when it changed) and its done-sign in one rewrite, the sign on
// the line after the value: where it lands depends on no other row's keys,
// so that a run finishing what a failed one left writes the file an
// uninterrupted run writes.
int WriteConverted(const char *szNew, bool fChanged)
{
    FILE *fpIn = fopen(ORVA_INFO_CONF, "re");
    if (fpIn == nullptr) {
        return -1;
    }
    OLIBFILEREWRITE rw;
    if (OLIBCFileRewriteBegin(&rw, ORVA_INFO_CONF, fpIn) != 0) {
        return -1;
    }
    const std::string sign = std::string(UPDT_EVENTPASS_MARKER) + "=\"yes\"\n";
    bool fOk = true;
    bool fPlaced = false;
    char *pLine = nullptr;
    size_t cb = 0;
    ssize_t cch;
    while (fOk && (cch = getline(&pLine, &cb, rw.fpIn)) > 0) {
        std::string line(pLine, static_cast<size_t>(cch));
        if (IsKeyLine(line, UPDT_EVENTPASS_MARKER)) {
            continue;
        }
        if (!fPlaced && IsKeyLine(line, "eventpasscrypted")) {
            if (fChanged) {
                line = std::string("eventpasscrypted=\"") + szNew + "\"\n";
            } else if (line.back() != '\n') {
                line += '\n';
            }
            line += sign;
            fPlaced = true;
        }
        fOk = fwrite(line.data(), 1, line.size(), rw.fpOut) == line.size();
        explicit_bzero(line.data(), line.size());
    }
    if (pLine != nullptr) {
        explicit_bzero(pLine, cb);
    }
    free(pLine);
    fOk = fOk && !ferror(rw.fpIn) && fPlaced;
    if (!fOk) {
        OLIBCFileRewriteAbort(&rw);
        return -1;
    }
    return OLIBCFileRewriteCommit(&rw) == 0 ? 0 : -1;
}

int Change(void *)
{
    char szOld[4096] = {0};
    if (OLIBCFileGetKeyValue(ORVA_INFO_CONF, "eventpasscrypted", szOld, sizeof(szOld), OLIB_FILE_KEY_FIRST) <= 0 ||
        szOld[0] == '\0' || OLIBCFileCheckKeyValue(ORVA_INFO_CONF, UPDT_EVENTPASS_MARKER, "yes", 0) == 1) {
        return 0;
    }
    // A plain password the move takes (read as it reads it) still there, its
    // removal failed: it is moved again by the next run, over whatever stands
    // here. Converted now, the done-sign would outlive the value it speaks
    // for.
    char szPlain[4095] = {0};
    const bool fPending = OLIBCFileGetKeyValue(ORVA_INFO_CONF, "eventpass", szPlain, sizeof(szPlain),
                                               OLIB_FILE_KEY_FIRST) > 0 &&
                          szPlain[0] != '\0';
    explicit_bzero(szPlain, sizeof(szPlain));
    if (fPending) {
        explicit_bzero(szOld, sizeof(szOld));
        ORVA_LOG("eventpass is not moved yet");
        return -1;
    }
    char szNew[4096] = {0};
    int ret = UPDTIReEncryptTextBase64(szOld, szNew, sizeof(szNew));
    if (ret == 0 && WriteConverted(szNew, strcmp(szNew, szOld) != 0) < 0) {
        ORVA_LOG("OLIBCFileSetKeyValue failed");
        ret = -1;
    }
    explicit_bzero(szOld, sizeof(szOld));
    explicit_bzero(szNew, sizeof(szNew));
    return ret;
}

}  // namespace

// Under the settings file's lock from its first read to its last rewrite.
extern "C" int UpdateReEncryptEventPass(void)
{
    return UPDTIInfoLocked(Change, nullptr);
}
