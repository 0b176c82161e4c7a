#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "iscsi_internal.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/space.h"

namespace orva::iscsi {

namespace {

const char kLineFormat[] = "\t%s=%s\n";

// A missing file made for its first section: a secret file 0600 (never
// through a link), the others 0644.
int CreateFile(const ConfFile &file)
{
    if (!file.fSecret) {
        return OLIBCFileTouch(file.szPath);
    }
    int fd = open(file.szPath, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return -1;
    }
    int ret = fchmod(fd, 0600);
    if (close(fd) != 0) {
        ret = -1;
    }
    if (ret != 0) {
        unlink(file.szPath);
    }
    return ret;
}

// A missing file is made whole with its first section, never empty first
// and appended to: a power cut then leaves no file or the whole one. A
// secret file is 0600 from the start. 0, or -1 with fBegun telling whether
// the file could be made at all.
int CreateWithSection(const ConfFile &file, const char *szSection, const OLIBSZHASH *pshHash, bool *pfBegun)
{
    OLIBFILEREWRITE rw;
    *pfBegun = OLIBCFileRewriteBegin(&rw, file.szPath, nullptr) == 0;
    if (!*pfBegun) {
        return -1;
    }
    rw.mode = file.fSecret ? 0600 : 0644;
    if (OLIBCSzHash2File(rw.fpOut, szSection, pshHash, kLineFormat) != 0) {
        OLIBCFileRewriteAbort(&rw);
        return -1;
    }
    return OLIBCFileRewriteCommit(&rw);
}

// Nothing at all stands at the name (not even a link).
bool NothingAt(const char *szPath)
{
    struct stat st;
    return lstat(szPath, &st) != 0 && errno == ENOENT;
}

// Whether every section of the file but szSkip loads as the loader reads
// it. A missing file loads.
bool OthersLoad(const ConfFile &file, const char *szSkip)
{
    OLIBSZHASH *pshHash = OLIBCSzHashAlloc(128);
    orva::ScopeExit freeHash([&pshHash] { OLIBCSzHashFree(pshHash); });
    if (pshHash == nullptr) {
        return false;
    }
    OLIBSZLIST *pslNames = nullptr;
    const int nNames = ORVAISCSIConfSectionEnum(file.szPath, &pslNames);
    orva::ScopeExit freeNames([&pslNames] { OLIBCSzListFree(pslNames); });
    if (nNames < 0) {
        return false;
    }
    for (int i = 0; i < nNames; i++) {
        const char *szName = pslNames->item[i];
        if (strcmp(szName, szSkip) == 0) {
            continue;
        }
        OLIBCSzHashReset(pshHash);
        if (OLIBCFileGetSection(file.szPath, szName, &pshHash) < 1 || !file.pfnLoads(pshHash)) {
            ORVA_LOG("Section '%s' of %s cannot be read, errno=0X%X", szName, file.szPath, OLIBCErrGet());
            return false;
        }
    }
    return true;
}

}  // namespace

int AddSection(const ConfFile &file, const char *szSection, SetKeysFn pfnSet, const void *pArg)
{
    int semid = Lock(file);
    if (semid < 0) {
        return -1;
    }
    orva::ScopeExit unlock([semid] { ORVASpaceUnlock(semid); });
    if (file.fSecret && NarrowSecretFile(file.szPath) != 0) {
        ORVA_LOG("Failed to touch %s", file.szPath);
        ORVA_ERR_SET(ORVA_ERR_ISCSI_CONF);
        return -1;
    }
    OLIBSZHASH *pshHash = OLIBCSzHashAlloc(128);
    if (pshHash == nullptr) {
        ORVA_LOG("Failed to alloc pshHash");
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    orva::ScopeExit freeHash([&pshHash] { OLIBCSzHashFree(pshHash); });
    const bool fFileExists = OLIBCFileExist(file.szPath) != 0;
    bool fSectionExists = false;
    if (fFileExists) {
        int nKeys = OLIBCFileGetSection(file.szPath, szSection, &pshHash);
        if (nKeys < 0) {
            ORVA_LOG("Failed to get section: %s from %s, errno=0x%X", szSection, file.szPath, OLIBCErrGet());
            ORVA_ERR_SET(ORVA_ERR_ISCSI_CONF);
            return -1;
        }
        fSectionExists = nKeys > 0;
        if (file.pfnLoads != nullptr && !OthersLoad(file, szSection)) {
            ORVA_ERR_SET(ORVA_ERR_ISCSI_CONF);
            return -1;
        }
    }
    if (!pfnSet(&pshHash, pArg)) {
        ORVA_LOG("Failed to set section: %s from %s, errno=0x%X", szSection, file.szPath, OLIBCErrGet());
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    if (!fFileExists && NothingAt(file.szPath)) {
        bool fBegun = false;
        if (CreateWithSection(file, szSection, pshHash, &fBegun) != 0) {
            if (fBegun) {
                ORVA_LOG("Failed to add section: %s from %s, errno=0x%X", szSection, file.szPath, OLIBCErrGet());
            } else {
                ORVA_LOG("Failed to touch %s", file.szPath);
            }
            ORVA_ERR_SET(ORVA_ERR_ISCSI_CONF);
            return -1;
        }
        return 0;
    }
    if (!fSectionExists) {
        if (!fFileExists && CreateFile(file) != 0) {
            ORVA_LOG("Failed to touch %s", file.szPath);
            ORVA_ERR_SET(ORVA_ERR_ISCSI_CONF);
            return -1;
        }
        int ret = OLIBCFileAddSection(file.szPath, szSection, pshHash, kLineFormat);
        if (ret == 1) {
            return 0;
        }
        if (ret != 0) {
            ORVA_LOG("Failed to add section: %s from %s, errno=0x%X", szSection, file.szPath, OLIBCErrGet());
            ORVA_ERR_SET(ORVA_ERR_ISCSI_CONF);
            if (!fFileExists) {
                unlink(file.szPath);
            }
            return -1;
        }
        // The header is there without a key: it is filled in place.
    }
    if (OLIBCFileSetSection(file.szPath, szSection, szSection, pshHash, kLineFormat) != 1) {
        ORVA_LOG("Failed to set section: %s from %s, errno=0x%X", szSection, file.szPath, OLIBCErrGet());
        ORVA_ERR_SET(ORVA_ERR_ISCSI_CONF);
        return -1;
    }
    return 0;
}

int RemoveSection(const ConfFile &file, const char *szSection)
{
    int semid = Lock(file);
    if (semid < 0) {
        return -1;
    }
    orva::ScopeExit unlock([semid] { ORVASpaceUnlock(semid); });
    // The rewrite keeps the file's mode: a secret file is narrowed first.
    if ((file.fSecret && NarrowSecretFile(file.szPath) != 0) ||
        (OLIBCFileExist(file.szPath) && OLIBCFileRemoveSection(file.szPath, szSection) < 0)) {
        ORVA_LOG("Failed to remove section: %s from %s, errno=0x%X", szSection, file.szPath, OLIBCErrGet());
        ORVA_ERR_SET(ORVA_ERR_ISCSI_CONF);
        return -1;
    }
    return 0;
}

}  // namespace orva::iscsi
