#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <syslog.h>

#include <string>

#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/lock.h"

namespace {

const char kSmbConf[] = "/usr/orva/etc/smb.conf";
const char kBlanks[] = " \t\r\n";

std::string Trim(const std::string &s)
{
    const size_t b = s.find_first_not_of(kBlanks);
    return b == std::string::npos ? std::string() : s.substr(b, s.find_last_not_of(kBlanks) - b + 1);
}

// 1 for a "ftp write only" line set to yes, 0 for one set otherwise, -1
// for any other line (a comment or name that merely holds the words too).
int WriteOnlyLine(const char *szLine)
{
    const std::string line = szLine;
    const size_t eq = line.find('=');
    if (eq == std::string::npos || Trim(line.substr(0, eq)) != "ftp write only") {
        return -1;
    }
    return line.find("yes", eq) != std::string::npos ? 1 : 0;
}

// Copies the file with the switch lines turned into the three FTP disable
// lines: 1 when a line changed, 0 when none did, -1 on a write failure.
int Convert(FILE *fpIn, FILE *fpOut)
{
    int changed = 0;
    char *pLine = nullptr;
    size_t cbLine = 0;
    ssize_t cch;
    bool fOk = true;
    errno = 0;
    while (fOk && (cch = getline(&pLine, &cbLine, fpIn)) > 0) {
        const int kind = pLine[0] == '#' || pLine[0] == ';' ? -1 : WriteOnlyLine(pLine);
        if (kind == 1) {
            fOk = fputs("\tftp disable list=yes\n\tftp disable modify=yes\n\tftp disable download=yes\n", fpOut) != EOF;
        } else if (kind == -1) {
            fOk = fwrite(pLine, 1, static_cast<size_t>(cch), fpOut) == static_cast<size_t>(cch);
        }
        changed = kind >= 0 ? 1 : changed;
    }
    free(pLine);
    return fOk && ferror(fpIn) == 0 ? changed : -1;
}

}  // namespace

// The FTP write-only switch of a share becomes the three FTP disable
// switches that say the same.
extern "C" int UpdateConvertFTPWriteOnly(void)
{
    // Non-blocking, so that the time-out bounds the wait: a blocking request
    // would sleep in flock for as long as a share tool keeps the lock, and
    // the boot with it.
    if (OLIBCFileLock(ORVA_LOCK_SMB | ORVA_LOCK_EX | ORVA_LOCK_NB, 30) != 0) {
        ORVA_LOG("Failed to open %s (%s)", kSmbConf, "lock_smb busy");
        ORVA_LOG("%s, err: %d", "UpdateConvertFTPWriteOnly", -1);
        return -1;
    }
    int ret = 0;
    FILE *fpIn = fopen(kSmbConf, "re");
    OLIBFILEREWRITE rw;
    if (fpIn == nullptr) {
        ORVA_LOG("Failed to open %s (%s)", kSmbConf, strerror(errno));
        ret = -1;
    } else if (OLIBCFileRewriteBegin(&rw, kSmbConf, fpIn) != 0) {
        ORVA_LOG("Failed to open %s (%s)", kSmbConf, strerror(errno));
        ret = -1;
    } else {
        const int changed = Convert(rw.fpIn, rw.fpOut);
        if (changed <= 0) {
            // Nothing changed: the file stays the very same one.
            OLIBCFileRewriteAbort(&rw);
            ret = changed;
        } else if (OLIBCFileRewriteCommit(&rw) != 0) {
            ORVA_LOG("Failed to write %s [0x%04X]", kSmbConf, OLIBCErrGet());
            ret = -1;
        }
        if (changed < 0) {
            ORVA_LOG("Failed to write %s (%s)", kSmbConf, strerror(errno));
        }
    }
    OLIBCFileUnlock(ORVA_LOCK_SMB);
    ORVA_LOG("%s, err: %d", "UpdateConvertFTPWriteOnly", ret);
    return ret;
}
