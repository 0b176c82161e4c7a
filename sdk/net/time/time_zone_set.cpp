/*
 * Makes a named zone the system's zone. Under the orvainfo lock, Apply checks the name, copies the
 * zone file over the local time file, stores the timezone key, the short zone and the clock
 * settings, and last gives the kernel the new offset. The copied and generated files go through a
 * rewrite that is begun, filled and then either committed or aborted. Nothing is rolled back, so a
 * return of -1 can leave some of the steps done.
 */
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <syslog.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "orva/conf.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/lock.h"
#include "orva/timezone.h"
#include "time_internal.h"

namespace {

// Replaces "/etc/localtime" (a link is replaced, its target left alone) by a
// 0644 copy of the zone file.
int CopyZone(const std::string &zonePath)
{
    FILE *fpZone = fopen(zonePath.c_str(), "re");
    if (fpZone == nullptr) {
        return -1;
    }
    orva::ScopeExit closeZone([&] { fclose(fpZone); });
    OLIBFILEREWRITE rw;
    if (OLIBCFileRewriteBegin(&rw, ORVA_LOCALTIME, nullptr) != 0) {
        return -1;
    }
    rw.mode = 0644;
    char buf[8192];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), fpZone)) > 0) {
        if (fwrite(buf, 1, n, rw.fpOut) != n) {
            OLIBCFileRewriteAbort(&rw);
            return -1;
        }
    }
    // fread returns 0 both at the end of the file and on an error; without this test a partly read
    // zone would be committed.
    if (ferror(fpZone)) {
        OLIBCFileRewriteAbort(&rw);
        return -1;
    }
    return OLIBCFileRewriteCommit(&rw);
}

// Writes the short zone name as the only line of ORVA_TZ_FILE.
int WriteTz(const char *szShort)
{
    OLIBFILEREWRITE rw;
    if (OLIBCFileRewriteBegin(&rw, ORVA_TZ_FILE, nullptr) != 0) {
        return -1;
    }
    if (fprintf(rw.fpOut, "%s\n", szShort) < 0) {
        OLIBCFileRewriteAbort(&rw);
        return -1;
    }
    return OLIBCFileRewriteCommit(&rw);
}

// Writes the whole clock file anew. "Europe/Paris" with fDst 1 gives "ZONE=Timezone/Europe/Paris",
// "UTC=true" and "ARC=false"; a value of fDst other than 1 gives "UTC=false".
int WriteClock(const char *szZone, int fDst)
{
    // Names the public function in the log, where __func__ would give the helper's name.
    static const char kFunc[] = "ORVAZoneSet";
    OLIBFILEREWRITE rw;
    if (OLIBCFileRewriteBegin(&rw, ORVA_CLOCK_CONF, nullptr) != 0) {
        syslog(LOG_ERR, "%s(%d): fopen SZF_CLOCK_TMP failed", kFunc, __LINE__);
        return -1;
    }
    if (fprintf(rw.fpOut, "ZONE=Timezone/%s\nUTC=%s\nARC=false\n", szZone, fDst == 1 ? "true" : "false") < 0) {
        syslog(LOG_ERR, "%s(%d): fflush failed", kFunc, __LINE__);
        OLIBCFileRewriteAbort(&rw);
        ORVA_ERR_SET(ORVA_ERR_WRITE);
        return -1;
    }
    if (OLIBCFileRewriteCommit(&rw) != 0) {
        syslog(LOG_ERR, "%s(%d): fsync failed", kFunc, __LINE__);
        return -1;
    }
    return 0;
}

// The zone file must lie inside the zone folder once every link on the way
// is followed.
bool InsideZoneFolder(const std::string &zonePath)
{
    char szDir[PATH_MAX];
    char szFile[PATH_MAX];
    // realpath also fails for a path that does not exist, which counts as outside.
    if (realpath(ORVA_ZONE_DIR, szDir) == nullptr || realpath(zonePath.c_str(), szFile) == nullptr) {
        return false;
    }
    // The slash keeps a sibling folder from passing: with "/zones/" as the prefix, "/zones2/x"
    // does not match.
    const std::string dir = std::string(szDir) + "/";
    return strncmp(szFile, dir.c_str(), dir.size()) == 0;
}

// The steps under the lock: 1, or -1.
int Apply(const char *szZone, int fDst)
{
    static const char kFunc[] = "ORVAZoneSet";
    if (szZone == nullptr) {
        syslog(LOG_ERR, "%s(%d): szZone input null", kFunc, __LINE__);
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    // The name is appended without a separator, so ORVA_ZONE_DIR has to end with a slash.
    const std::string zonePath = std::string(ORVA_ZONE_DIR) + szZone;
    // Filled by lstat, so a zone name that is itself a link fails the regular-file test; a linked
    // folder on the way that leads outside is refused by InsideZoneFolder.
    struct stat st;
    // No path may leave the zone folder: a name like "../../etc/shadow"
    // would copy that file to the world-readable "/etc/localtime".
    if (!orva::ntptime::ZoneNameOk(szZone) || lstat(zonePath.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        !InsideZoneFolder(zonePath)) {
        syslog(LOG_ERR, "%s(%d): stat [%s] failed", kFunc, __LINE__, zonePath.c_str());
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    if (CopyZone(zonePath) != 0) {
        syslog(LOG_ERR, "%s(%d): call system[%s] failed", kFunc, __LINE__, "cp");
        ORVA_ERR_SET(ORVA_ERR_TIME_ZONE_COPY);
        return -1;
    }
    // From here the local time file is already replaced. A failed key or short zone write is
    // remembered, so that the remaining steps still run and the result is -1 at the end.
    bool fFailed = false;
    if (OLIBCFileSetKeyValue(ORVA_INFO_CONF, "timezone", szZone, "%s=\"%s\"\n") < 0) {
        syslog(LOG_ERR, "%s(%d): set key value failed for timezone [%s]", kFunc, __LINE__, szZone);
        fFailed = true;
    }
    char szShort[80];
    // A zone missing from the list is only logged: ORVA_TZ_FILE keeps its old contents and the
    // call can still return 1.
    if (OLIBCFileGetKeyValue(ORVA_ZONE_LIST, szZone, szShort, sizeof(szShort), 0) > 0) {
        if (WriteTz(szShort) != 0) {
            fFailed = true;
        }
    } else {
        syslog(LOG_ERR, "%s (%d) Failed to get the short zone [%s] from [%s]", ORVA_SRC, __LINE__, szZone,
               ORVA_ZONE_LIST);
    }
    // Unlike the two steps before it, a failure here returns at once, so the kernel's offset stays
    // as it was.
    if (WriteClock(szZone, fDst) != 0) {
        return -1;
    }
    // Has to follow the copy, since tzset loads the zone rules and sets the global timezone, in
    // seconds west of UTC. One hour east of UTC gives -3600, hence -60 minutes in tz.
    tzset();
    struct timezone tz = {static_cast<int>(timezone / 60), 0};
    // The null first argument leaves the clock itself alone; only the kernel's zone offset is set,
    // and a failure does not affect the result.
    settimeofday(nullptr, &tz);
    return fFailed ? -1 : 1;
}

}  // namespace

extern "C" int ORVAZoneSet(const char *szZone, int fDst)
{
    if (OLIBCFileLock(ORVA_LOCK_ORVAINFO | ORVA_LOCK_EX | ORVA_LOCK_NB, 5) != 0) {
        syslog(LOG_ERR, "%s(%d): lock file failed", __func__, __LINE__);
        return -1;
    }
    int ret = Apply(szZone, fDst);
    // Apply returns here on every path, so its early exits need no unlock of their own.
    OLIBCFileUnlock(ORVA_LOCK_ORVAINFO);
    return ret;
}
