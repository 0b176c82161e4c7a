#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bkpconf_internal.h"
#include "orva/errcheck.h"
#include "orva/file.h"

namespace {

constexpr char kFormat[] = "\t%s=\"%s\"\n";

// Creates a missing job file empty and readable by its owner alone,
// whatever the umask; one made meanwhile by another writer is kept.
bool CreateJobFile(const char *szFile, int category)
{
    int fd = open(szFile, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST) {
            return true;
        }
        BKP_LOG(category, "Failed to open file [%s], errno=[%d/%m]", szFile, errno);
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return false;
    }
    bool fOk = fchmod(fd, 0600) == 0;
    fOk = close(fd) == 0 && fOk;
    if (!fOk) {
        BKP_LOG(category, "Failed to open file [%s], errno=[%d/%m]", szFile, errno);
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        unlink(szFile);
    }
    return fOk;
}

// Adding a job: the file must exist, made here when it does not.
bool PrepareAdd(const BkpIWrite *pw)
{
    if (!pw->fStatCheck) {
        return OLIBCFileExist(pw->szFile) == 1 || CreateJobFile(pw->szFile, pw->category);
    }
    struct stat st;
    if (stat(pw->szFile, &st) == 0) {
        return true;
    }
    if (errno != ENOENT) {
        BKP_LOG(pw->category, "Failed to stat file [%s], errno=[%d/%m]", pw->szFile, errno);
        ORVA_ERR_SET(ORVA_ERR_STAT);
        return false;
    }
    return CreateJobFile(pw->szFile, pw->category);
}

// The file holds recoverable secrets and its rewrite keeps its mode: others
// lose their bits before a job goes in (owner, group and their bits kept).
bool NarrowMode(const BkpIWrite *pw)
{
    int fd = open(pw->szFile, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        BKP_LOG(pw->category, "Failed to open file [%s], errno=[%d/%m]", pw->szFile, errno);
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return false;
    }
    struct stat st;
    bool fOk = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (fOk && (st.st_mode & 07) != 0) {
        fOk = fchmod(fd, st.st_mode & 07770) == 0;
    }
    if (!fOk) {
        BKP_LOG(pw->category, "Failed to narrow the mode of file [%s], errno=[%d/%m]", pw->szFile, errno);
        ORVA_ERR_SET(ORVA_ERR_PERMISSION);
    }
    close(fd);
    return fOk;
}

// Nothing at all stands at the name (not even a link).
bool NothingAt(const char *szFile)
{
    struct stat st;
    return lstat(szFile, &st) != 0 && errno == ENOENT;
}

// A missing file is made whole with its first job, never empty first and
// appended to: a power cut then leaves no file or the whole one.
int CreateWithJob(const BkpIWrite *pw, const OLIBSZHASH *pshHash)
{
    // The hash holds the record's pairs alone; a line break would write
    // lines of its own, as the append refuses too.
    bool fBreaks = strpbrk(pw->szName, "\r\n") != nullptr;
    for (size_t i = 0; i < pw->nPairs; i++) {
        fBreaks = fBreaks || strpbrk(pw->rgPairs[i].szKey, "\r\n") != nullptr ||
                  strpbrk(pw->rgPairs[i].szValue, "\r\n") != nullptr;
    }
    if (fBreaks) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        BKP_LOG(pw->category, "OLIBCFileAddSection() failed!! szFile=[%s], section=[%s], errno=[0x%04X]",
                pw->szFile, pw->szName, OLIBCErrGet());
        return -1;
    }
    OLIBFILEREWRITE rw;
    if (OLIBCFileRewriteBegin(&rw, pw->szFile, nullptr) != 0) {
        BKP_LOG(pw->category, "Failed to open file [%s], errno=[%d/%m]", pw->szFile, errno);
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return -1;
    }
    rw.mode = 0600;
    if (OLIBCSzHash2File(rw.fpOut, pw->szName, pshHash, kFormat) != 0) {
        OLIBCFileRewriteAbort(&rw);
    } else if (OLIBCFileRewriteCommit(&rw) == 0) {
        return 0;
    }
    BKP_LOG(pw->category, "OLIBCFileAddSection() failed!! szFile=[%s], section=[%s], errno=[0x%04X]", pw->szFile,
            pw->szName, OLIBCErrGet());
    return -1;
}

}  // namespace

int BkpIConfWrite(const BkpIWrite *pw)
{
    OLIBSZHASH *pshHash = OLIBCSzHashAlloc(1024);
    if (pshHash == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    orva::ScopeExit freeHash([&] { BkpIHashWipeFree(pshHash); });
    bool fReplace = false;
    if (pw->szOldName != nullptr && pw->szOldName[0] != '\0') {
        int n = OLIBCFileGetSection(pw->szFile, pw->szOldName, &pshHash);
        if (n < 0) {
            return -1;
        }
        fReplace = n > 0;
    }
    for (size_t i = 0; i < pw->nPairs; i++) {
        if (OLIBCSzHashSetValue(&pshHash, pw->rgPairs[i].szKey, pw->rgPairs[i].szValue) < 0) {
            return -1;
        }
    }
    if (!fReplace) {
        if (NothingAt(pw->szFile)) {
            return CreateWithJob(pw, pshHash);
        }
        if (!PrepareAdd(pw) || !NarrowMode(pw)) {
            return -1;
        }
        int ret = OLIBCFileAddSection(pw->szFile, pw->szName, pshHash, kFormat);
        if (ret != 1) {
            BKP_LOG(pw->category, "OLIBCFileAddSection() failed!! szFile=[%s], section=[%s], errno=[0x%04X]",
                    pw->szFile, pw->szName, OLIBCErrGet());
            return -1;
        }
        return 0;
    }
    if (!NarrowMode(pw)) {
        return -1;
    }
    if (OLIBCFileSetSection(pw->szFile, pw->szOldName, pw->szName, pshHash, kFormat) < 0) {
        BKP_LOG(pw->category,
                "OLIBCFileSetSection() failed!! szFile=[%s], old_section=[%s], new_section=[%s], errno=[0x%04X]",
                pw->szFile, pw->szOldName, pw->szName, OLIBCErrGet());
        return -1;
    }
    return 0;
}
