/*
 * Lists the space builds in progress from the files their builders keep in a temporary directory.
 * The process number in each file name decides its fate: a dead builder's file is deleted, a live
 * one's is read as key=value pairs into a hash and then into an object. The objects gather in a
 * private list that reaches the caller only when the whole scan succeeds.
 */
#include <dirent.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <syslog.h>
#include <unistd.h>

#include <string_view>

#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/hash.h"
#include "orva/proc.h"
#include "orva/string.h"
#include "space_internal.h"

// As a macro it logs the line of its caller, and __VA_OPT__ drops the comma when there are no
// arguments.
#define DLOG(fmt, ...) syslog(LOG_DEBUG, "%s:%d " fmt, ORVA_SRC, __LINE__ __VA_OPT__(,) __VA_ARGS__)

namespace {

// These keys are both requested from each file and matched by name in FillObject, so a new key
// needs a branch there too.
constexpr const char *kKeys[] = {"pid", "path", "space_type", "device_type", "step", "build_task",
                                 "is_add_spare", "pool_path", "building_devices", "disks", "raid_level"};

// A run of decimal digits that fits an int; *pN gets its value.
bool TakeNumber(std::string_view *pText, int *pN)
{
    size_t n = 0;
    long long value = 0;
    while (n < pText->size() && (*pText)[n] >= '0' && (*pText)[n] <= '9') {
        value = value * 10 + ((*pText)[n] - '0');
        // Checked after each digit, so value cannot overflow however long the run is: 2147483647
        // passes and 2147483648 is refused.
        if (value > INT32_MAX) {
            return false;
        }
        n++;
    }
    if (n == 0) {
        return false;
    }
    *pN = static_cast<int>(value);
    pText->remove_prefix(n);
    return true;
}

// Exactly "space_building_<n>_<n>": anything after the numbers (a builder's
// safe-rewrite temporary adds ".orva-rewrite-XXXXXX") is not a building file.
bool ParseName(const char *szName, pid_t *pPid)
{
    std::string_view name(szName);
    constexpr std::string_view kPrefix = "space_building_";
    if (name.substr(0, kPrefix.size()) != kPrefix) {
        return false;
    }
    name.remove_prefix(kPrefix.size());
    int pid = 0, seq = 0;
    // The separator is required, so "space_building_1234" alone is refused.
    if (!TakeNumber(&name, &pid) || name.empty() || name[0] != '_') {
        return false;
    }
    name.remove_prefix(1);
    if (!TakeNumber(&name, &seq) || !name.empty()) {
        return false;
    }
    *pPid = pid;
    return true;
}

void CopyText(char *szDst, size_t cbDst, const char *szSrc)
{
    snprintf(szDst, cbDst, "%s", szSrc);
}

// A key missing from the file leaves its field as the allocator set it. The two list values are
// split at commas, "a,b" giving two entries, and a failed split is only logged.
void FillObject(ORVABUILDFILE *pObj, const OLIBSZHASH *pshValues)
{
    for (const char *szKey : kKeys) {
        const char *szValue = OLIBCSzHashGetValue(pshValues, szKey);
        if (szValue == nullptr) {
            continue;
        }
        std::string_view key(szKey);
        OLIBSZLIST **ppslList = nullptr;
        if (key == "pid") {
            pObj->pid = orva::space::ParseInt(szValue);
        } else if (key == "path") {
            CopyText(pObj->szPath, sizeof(pObj->szPath), szValue);
        } else if (key == "space_type") {
            pObj->spaceType = orva::space::ParseInt(szValue);
        } else if (key == "device_type") {
            pObj->devType = orva::space::ParseInt(szValue);
        } else if (key == "step") {
            pObj->step = orva::space::ParseInt(szValue);
        } else if (key == "build_task") {
            pObj->buildTask = orva::space::ParseInt(szValue);
        } else if (key == "is_add_spare") {
            pObj->fAddSpare = orva::space::ParseInt(szValue);
        } else if (key == "pool_path") {
            CopyText(pObj->szPoolPath, sizeof(pObj->szPoolPath), szValue);
        } else if (key == "building_devices") {
            ppslList = &pObj->pslBuildingDevices;
        } else if (key == "disks") {
            ppslList = &pObj->pslDisks;
        } else if (key == "raid_level") {
            pObj->raidLevel = orva::space::ParseInt(szValue);
        }
        if (ppslList != nullptr && OLIBCStrTok(szValue, ",", ppslList) < 0) {
            DLOG("Failed to OLIBCStrTok, val='%s'", szValue);
        }
    }
}

}  // namespace

extern "C" int ORVASpaceBuildFileGet(ORVABUILDFILE **ppList)
{
    // The caller's pointer must start out null, since it is overwritten at the end and an earlier
    // list would be lost.
    if (ppList == nullptr || *ppList != nullptr) {
        DLOG("Parameter error");
        return -1;
    }
    int fdDir = orva::space::DirOpenExisting(ORVA_SPACE_TMP_DIR);
    if (fdDir < 0) {
        // No directory means no builds, which is a success with the list left null.
        if (errno == ENOENT) {
            return 0;
        }
        DLOG("Failed to access /tmp/space, errno=%m");
        return -1;
    }
    DIR *pDir = fdopendir(fdDir);
    if (pDir == nullptr) {
        DLOG("Failed to alloc open dir %s, errno=%m", ORVA_SPACE_TMP_DIR);
        // fdopendir takes over the descriptor only when it succeeds; from then on closedir closes
        // it.
        close(fdDir);
        return -1;
    }
    orva::ScopeExit closeDir([pDir] { closedir(pDir); });

    OLIBSZHASH *pshValues = OLIBCSzHashAlloc(1024);
    OLIBSZLIST *pslKeys = OLIBCSzListAlloc(1024);
    // Registered before the null check, so when one allocation fails the other is still freed.
    orva::ScopeExit freeBoth([&] {
        OLIBCSzHashFree(pshValues);
        OLIBCSzListFree(pslKeys);
    });
    if (pshValues == nullptr || pslKeys == nullptr) {
        DLOG("Failed to alloc hash, orva_err = 0x%X", OLIBCErrGet());
        return -1;
    }
    for (const char *szKey : kKeys) {
        if (OLIBCSzListPush(&pslKeys, szKey) < 0) {
            DLOG("Failed to alloc hash, orva_err = 0x%X", OLIBCErrGet());
            return -1;
        }
    }

    ORVABUILDFILE *pList = nullptr;
    // Frees the partial list on each early return below.
    orva::ScopeExit freeList([&] { ORVASpaceBuildFileObjectFree(pList); });
    for (;;) {
        // readdir returns null both at the end and on an error, and only errno, cleared
        // beforehand, tells them apart.
        errno = 0;
        struct dirent *pEnt = readdir(pDir);
        if (pEnt == nullptr) {
            if (errno != 0) {
                DLOG("Failed to alloc open dir %s, errno=%m", ORVA_SPACE_TMP_DIR);
                return -1;
            }
            break;
        }
        pid_t pid = 0;
        if (!ParseName(pEnt->d_name, &pid)) {
            continue;
        }
        char szFile[64];
        int cb = snprintf(szFile, sizeof(szFile), ORVA_SPACE_TMP_DIR "/%s", pEnt->d_name);
        if (cb < 0 || cb >= static_cast<int>(sizeof(szFile))) {
            // A cut name would be another file.
            continue;
        }
        if (!OLIBCProcIsAlive(pid)) {
            // The name is resolved against the directory already open, and a file that has gone in
            // the meantime is no error.
            if (unlinkat(dirfd(pDir), pEnt->d_name, 0) != 0 && errno != ENOENT) {
                DLOG("Failed to remove %s, errno=%m", szFile);
            }
            continue;
        }
        // The hash is shared by all files; without the reset, a key missing here would show the
        // previous file's value.
        OLIBCSzHashReset(pshValues);
        errno = 0;
        int nKeys = OLIBCFileGetKeys(szFile, pslKeys, &pshValues, "=");
        if (nKeys < 0 && errno == ENOENT && OLIBCErrGet() == ORVA_ERR_OPEN) {
            // Its builder finished between the listing and the reading.
            continue;
        }
        // A file with none of the known keys counts as a failure too, and one such file ends the
        // whole call.
        if (nKeys <= 0) {
            DLOG("Failed to alloc open %s, errno=%m", szFile);
            if (OLIBCErrGet() == ORVA_ERR_OPEN) {
                ORVA_ERR_SET(ORVA_ERR_DB_NOT_EXIST);
            }
            return -1;
        }
        ORVABUILDFILE *pObj = ORVASpaceBuildFileObjectAlloc();
        if (pObj == nullptr) {
            return -1;
        }
        FillObject(pObj, pshValues);
        ORVASpaceBuildFileObjectPush(&pList, pObj);
    }
    *ppList = pList;
    // The caller owns the list now; clearing the pointer keeps the scope guard from freeing it.
    pList = nullptr;
    return 0;
}
