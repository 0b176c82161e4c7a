#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <syslog.h>

#include <string>

#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/conf.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "system_internal.h"

namespace {

const char kInetd[] = "/etc/inetd.conf";

const char *SkipBlanks(const char *p)
{
    return p + strspn(p, " \t");
}

// Every line of the key goes. A removal that fails leaves the old switch,
// so the step is not done; a settings file that is not there holds none.
bool RemoveSwitch(const char *szKey)
{
    if (OLIBCFileRemoveKey(ORVA_INFO_CONF, szKey) >= 0) {
        return true;
    }
    struct stat st;
    return lstat(ORVA_INFO_CONF, &st) != 0 && errno == ENOENT;
}

int Move(void *)
{
    bool fFailed = !RemoveSwitch("telnet");
    bool fRunning = false;
    FILE *fpIn = fopen(kInetd, "re");
    OLIBFILEREWRITE rw;
    if (fpIn == nullptr || OLIBCFileRewriteBegin(&rw, kInetd, fpIn) != 0) {
        fFailed = true;
    } else {
        bool fDropped = false;
        char *pLine = nullptr;
        size_t cbLine = 0;
        ssize_t cch;
        errno = 0;
        while (!fFailed && (cch = getline(&pLine, &cbLine, rw.fpIn)) > 0) {
            const char *p = SkipBlanks(pLine);
            if (strncmp(p, "#telnet\t", 8) == 0) {
                fDropped = true;
                continue;
            }
            if (strncmp(p, "telnet", 6) == 0 && (p[6] == ' ' || p[6] == '\t')) {
                fRunning = true;
            }
            if (fwrite(pLine, 1, static_cast<size_t>(cch), rw.fpOut) != static_cast<size_t>(cch)) {
                ORVA_LOG("failed to write %s", rw.szTmp);
                fFailed = true;
            }
        }
        free(pLine);
        fFailed = fFailed || ferror(rw.fpIn) != 0;
        const std::string tmp = rw.szTmp;
        if (fFailed || !fDropped) {
            // Nothing dropped: the file stays the very same one.
            OLIBCFileRewriteAbort(&rw);
        } else if (OLIBCFileRewritePrepare(&rw) != 0) {
            ORVA_LOG("failed to write %s", tmp.c_str());
            fFailed = true;
        } else if (OLIBCFileRewriteCommit(&rw) != 0) {
            // The commented service line stays: a failure, which the next
            // run mends, not a success that leaves it for good.
            if (OLIBCErrGet() == ORVA_ERR_RENAME) {
                ORVA_LOG("failed to rename %s", kInetd);
            }
            fFailed = true;
        }
    }

    const char *szRun = fRunning ? "yes" : "no";
    // A switch already set as it must be stays where it is: removing and
    // appending it would move it behind the keys later steps add, so a
    // second run would change the file.
    char szFirst[8] = {0};
    char szLast[8] = {0};
    const bool fSet = OLIBCFileGetKeyValue(ORVA_INFO_CONF, "runtelnet", szFirst, sizeof(szFirst), OLIB_FILE_KEY_FIRST) >
                          0 &&
                      OLIBCFileGetKeyValue(ORVA_INFO_CONF, "runtelnet", szLast, sizeof(szLast), OLIB_FILE_KEY_LAST) >
                          0 &&
                      strcmp(szFirst, szRun) == 0 && strcmp(szLast, szRun) == 0;
    if (!fSet && !RemoveSwitch("runtelnet")) {
        fFailed = true;
    }
    if (!fSet && OLIBCFileSetKeyValue(ORVA_INFO_CONF, "runtelnet", szRun, "%s=\"%s\"\n") < 0) {
        ORVA_LOG("Failed to update \"%s\" in /etc/orvainfo.conf.", "runtelnet");
        fFailed = true;
    }
    ORVA_LOG("%s, err: %d", "UpdateAddRunTelnetInOrvainfo", fFailed ? 1 : 0);
    return fFailed ? -1 : 0;
}

}  // namespace

// The telnet switch moves from the inetd configuration into the appliance
// settings file; a commented telnet service line goes away with it. Under
// the settings file's lock from its first read to its last rewrite.
extern "C" int UpdateAddRunTelnetInOrvainfo(void)
{
    return UPDTIInfoLocked(Move, nullptr);
}
