#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <syslog.h>
#include <unistd.h>

#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/bkpconf.h"
#include "orva/conf.h"
#include "orva/crontab.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/hash.h"
#include "orva/list.h"
#include "orva/share.h"
#include "orva/string.h"
#include "secrets_internal.h"

namespace {

const char kJob[] = "MyBackupSet";

bool ReadKey(const char *szFile, const char *szKey, char *szValue, int cbValue)
{
    if (OLIBCFileGetKeyValue(szFile, szKey, szValue, cbValue, OLIB_FILE_KEY_FIRST) < 0) {
        ORVA_LOG("OLIBCFileGetKeyValue() failed!! szFile=[%s], szKey=[%s], orvaerr=[0x%04X]", szFile, szKey,
                 OLIBCErrGet());
        return false;
    }
    return true;
}

// Every local share, comma-separated, into szShares (cbShares bytes).
void JoinLocalShares(char *szShares, size_t cbShares)
{
    OLIBSZLIST *pslShares = OLIBCSzListAlloc(512);
    if (pslShares == nullptr) {
        ORVA_LOG("Out of memory!! size=[512]");
        return;
    }
    if (ORVAShareEnum(&pslShares, 1) < 0) {
        ORVA_LOG("Fail to enum local shares!! orvaerr=[0x%04X]", OLIBCErrGet());
    } else if (pslShares->nItem > 0) {
        char *szJoined = nullptr;
        size_t cbJoined = 0;
        if (OLIBStrJoin(pslShares->item, pslShares->nItem, ",", &szJoined, &cbJoined) < 0) {
            ORVA_LOG("OLIBStrJoin() failed!! orvaerr=[0x%04X]", OLIBCErrGet());
        } else {
            snprintf(szShares, cbShares, "%s", szJoined);
        }
        free(szJoined);
    }
    OLIBCSzListFree(pslShares);
}

// Whether a section of the job file holds a key; a failed read counts as
// keys held. A file without any (left empty by a run cut while it was made)
// counts as missing.
bool JobsHeld(const char *szOnly)
{
    OLIBSZLIST *pslNames = OLIBCSzListAlloc(512);
    OLIBSZHASH *pshKeys = OLIBCSzHashAlloc(1024);
    bool fHeld = pslNames == nullptr || pshKeys == nullptr ||
                 OLIBCFileEnumSection(ORVA_LOCALBKP_JOB_CONF, &pslNames) < 0;
    for (int i = 0; !fHeld && i < pslNames->nItem; i++) {
        if (szOnly == nullptr || strcmp(pslNames->item[i], szOnly) == 0) {
            OLIBCSzHashReset(pshKeys);
            fHeld = OLIBCFileGetSection(ORVA_LOCALBKP_JOB_CONF, pslNames->item[i], &pshKeys) != 0;
        }
    }
    OLIBCSzListFree(pslNames);
    OLIBCSzHashFree(pshKeys);
    return fHeld;
}

// The old keys go and the old schedule runs the job. Each part leaves
// nothing to do once done, so a run that finds the job finishes them.
// False when a key or the schedule could not be written: the run is not
// done, and must not end as if it were.
// Under the settings file's lock, as its other writers write. 0 or -1.
int RemoveOldKeys(void *)
{
    int ret = 0;
    for (const char *szKey : {"usbbkpshares", "usbbkpid", "usbbkpresult"}) {
        if (OLIBCFileSetLine(ORVA_INFO_CONF, szKey, nullptr, 0) < 0) {
            ORVA_LOG("File to remove the line [%s]!! szFile=[%s],  orvaerr=[0x%04X]", szKey, ORVA_INFO_CONF,
                     OLIBCErrGet());
            ret = -1;
        }
    }
    return ret;
}

bool RetireUsbBackup()
{
    bool fOk = UPDTIInfoLocked(RemoveOldKeys, nullptr) == 0;
    const char kOldCmd[] = "/usr/orva/bin/orvausbbkp";
    ORVASCHEDULE sched = {};
    const int found = ORVAScheduleGet(kOldCmd, &sched);
    if (found < 0) {
        ORVA_LOG("Failed to get backup schedule. szCmd=[%s] errno=[0x%04X]", kOldCmd, OLIBCErrGet());
    } else if (found == 1) {
        snprintf(sched.szCmd, sizeof(sched.szCmd), "%s -a \"%s\"", "/usr/orva/bin/orvalocalbkp", kJob);
        if (ORVAScheduleSet(&sched, 0) < 0) {
            ORVA_LOG("ORVAScheduleSet() failed!! szCmd=[%s], errno=[0x%04X]", sched.szCmd, OLIBCErrGet());
            fOk = false;
        } else if (ORVAScheduleRemove(kOldCmd) < 0) {
            ORVA_LOG("ORVAScheduleRemove() failed!! szCmd=[%s], orvaerr=[0x%04X]", kOldCmd, OLIBCErrGet());
            fOk = false;
        }
    }
    return fOk;
}

int Convert()
{
    const bool fExists = OLIBCFileExist(ORVA_LOCALBKP_JOB_CONF) == 1;
    if (fExists && JobsHeld(nullptr)) {
        // Done before, or a run was cut after the job was written.
        if (JobsHeld(kJob)) {
            RetireUsbBackup();
        }
        return -1;
    }
    char szMax[32] = {0};
    if (!ReadKey(ORVA_INFO_CONF_DEFAULTS, "maxshares", szMax, sizeof(szMax))) {
        return -1;
    }
    char *pEnd = nullptr;
    const long maxShares = strtol(szMax, &pEnd, 10);
    if (pEnd == szMax || *pEnd != '\0' || maxShares <= 0 || maxShares > INT_MAX / 493) {
        ORVA_LOG("OLIBCFileGetKeyValue() failed!! szFile=[%s], szKey=[%s], orvaerr=[0x%04X]", ORVA_INFO_CONF_DEFAULTS,
                 "maxshares", 0x2000u);
        return -1;
    }
    const int cbShares = static_cast<int>(maxShares) * 493;
    char *szShares = static_cast<char *>(calloc(static_cast<size_t>(cbShares), 1));
    if (szShares == nullptr) {
        ORVA_LOG("out of memory!! size=[%d]", cbShares);
        return -1;
    }
    int ret = -1;
    char szFolders[4095] = {0};
    char szId[28] = {0};
    char szResult[64] = {0};
    char szTime[17] = {0};
    if (!ReadKey(ORVA_INFO_CONF, "usbbkpshares", szShares, cbShares)) {
    } else if ((szShares[0] == '\0' && (JoinLocalShares(szShares, static_cast<size_t>(cbShares)), false)) ||
               UPDTBkpSharesToFolders(szShares, szFolders, sizeof(szFolders)) < 0) {
        ORVA_LOG("Fail to convert bkp_shares to bkp_folders!! orvaerr=[0x%04X]", OLIBCErrGet());
    } else if (!ReadKey(ORVA_INFO_CONF, "usbbkpid", szId, sizeof(szId)) ||
               !ReadKey(ORVA_INFO_CONF, "usbbkpresult", szResult, sizeof(szResult))) {
    } else {
        int y, mo, d, h, mi, s;
        if (szId[0] != '\0' && sscanf(szId, "%04d%02d%02d%02d%02d%02d-", &y, &mo, &d, &h, &mi, &s) == 6) {
            snprintf(szTime, sizeof(szTime), "%04d/%02d/%02d %02d:%02d", y, mo, d, h, mi);
        }
        ORVALOCALBKPCONF job = {};
        job.destType = ORVA_LOCALBKP_DEST_USBBKP;
        job.szName = const_cast<char *>(kJob);
        job.szDestId = szId;
        job.szDestShare = const_cast<char *>("usbbackup");
        job.szFolders = szFolders;
        job.szLastTime = szTime;
        job.szLastResult = szResult;
        // A file that is there holds no key: it is made anew, as a bare
        // header of the job would make the writer refuse it.
        if (fExists && unlink(ORVA_LOCALBKP_JOB_CONF) != 0 && errno != ENOENT) {
            ORVA_LOG("Failed to remove [%s] without keys, errno=%d", ORVA_LOCALBKP_JOB_CONF, errno);
        } else if (ORVALocalBkpConfSetOne(nullptr, &job) < 0) {
            ORVA_LOG("ORVALocalBkpConfSetOne() failed!! orvaerr=[0x%04X]", OLIBCErrGet());
        } else {
            ret = 0;
        }
    }
    free(szShares);
    if (ret < 0 || !RetireUsbBackup()) {
        return -1;
    }
    return 0;
}

}  // namespace

extern "C" int UpdateLocalbkp(void)
{
    const int ret = Convert();
    ORVA_LOG("%s, err=%d", "UpdateLocalbkp", ret);
    return ret;
}
