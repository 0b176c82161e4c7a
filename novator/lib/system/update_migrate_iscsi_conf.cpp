/*
 * Converts the old single iSCSI file into separate target, LUN, mapping and access list records.
 * Migrate reads each section into a hash, FillRecords turns the hash into one target and one LUN
 * record, and the records are then added in a fixed order: target, access list, LUN, mapping. When
 * one of these fails, RollBack takes out the ones before it. Sections are handled independently,
 * but a single one marked as failed keeps the old file from being renamed, so the next run starts
 * over from it.
 */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <syslog.h>
#include <unistd.h>

#include <charconv>
#include <set>
#include <string_view>

#include "system_internal.h"
#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/conf.h"
#include "orva/errcheck.h"
#include "orva/error.h"
#include "orva/file.h"
#include "orva/hash.h"
#include "orva/iscsi.h"
#include "orva/list.h"

namespace {

const char kOldConf[] = "/etc/iscsitrg.conf";
const char kOldConfBak[] = "/etc/iscsitrg.conf.bak";

// Keys a section must have. FillRecords hands most of their values to Number, Copy, strlen or
// strcasecmp without a null check, so a key newly read that way has to be added here.
// "max_sessions", "lun" and "pre_alloc" are optional and missing from the list on purpose.
const char *const kRequired[] = {
    "tid",      "name",   "enabled",         "rootpath",        "bytes",
    "authen",   "username", "password",      "mutual",          "mutual_username",
    "mutual_password", "hdr_chksum", "data_chksum", "send_seg_bytes", "recv_seg_bytes",
};

// A whole decimal number of T: no sign but '-', no trailing text, no
// overflow.
template <typename T>
bool Number(const char *sz, T *pValue)
{
    const std::string_view text(sz);
    if (text.empty()) {
        return false;
    }
    const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), *pValue, 10);
    // Parsing must reach the end of the text: "12k" is refused, although 12 is already stored in
    // *pValue by then. On overflow *pValue keeps its former value.
    return ec == std::errc() && p == text.data() + text.size();
}

// A missing key counts as no, which is what makes "pre_alloc" optional.
bool IsYes(const char *sz)
{
    return sz != nullptr && strcasecmp(sz, "yes") == 0;
}

// Copies a value whole into a field of cbField bytes; false when it does not fit.
bool Copy(char *szField, size_t cbField, const char *szValue)
{
    const size_t cch = strlen(szValue);
    // A length equal to the field size is refused too, as the terminator needs a byte: a field of
    // 16 bytes takes 15 characters.
    if (cch >= cbField) {
        return false;
    }
    memcpy(szField, szValue, cch + 1);
    return true;
}

// Removes in the reverse order of adding; fAcl and pLun tell how far the section got. A mapping
// needs no removal because it is added last. A removal that fails is only logged, and the others
// are still tried.
void RollBack(const ISCSI_TARGET_NODE &target, bool fAcl, const ISCSI_LUN_NODE *pLun)
{
    if (pLun != nullptr && ORVAISCSIConfLunRemove(pLun) < 0) {
        ORVA_LOG("Failed to RollBack lun lid:%d", pLun->lid);
    }
    if (fAcl && ORVAISCSIConfACLRemove(target.tid, UPDT_ISCSI_DEFAULT_INITIATOR) < 0) {
        ORVA_LOG("Failed to RollBack acl of target tid:%d", target.tid);
    }
    if (ORVAISCSIConfTargetRemove(&target) < 0) {
        ORVA_LOG("Failed to RollBack target tid:%d", target.tid);
    }
}

// kSkip drops the section and lets the step succeed without it; kFailed drops it too but makes the
// whole step fail, so that the old file is kept.
enum class Fill { kOk, kSkip, kFailed };

// The records of one old section. Values that would be cut short are
// refused rather than stored changed.
Fill FillRecords(const OLIBSZHASH *pshHash, int tid, ISCSI_TARGET_NODE *pTarget, ISCSI_LUN_NODE *pLun, int *pLun0)
{
    auto get = [&](const char *szKey) { return OLIBCSzHashGetValue(pshHash, szKey); };
    pTarget->tid = tid;
    pTarget->fEnabled = IsYes(get("enabled"));
    pTarget->fHdrDigest = IsYes(get("hdr_chksum"));
    pTarget->fDataDigest = IsYes(get("data_chksum"));
    // The defaults for a section without "max_sessions" or "lun". A value that is there but is no
    // number still makes the section be skipped.
    int32_t nMaxSessions = 1;
    int32_t lun = 0;
    uint64_t cbSize = 0;
    const char *szSessions = get("max_sessions");
    const char *szLun = get("lun");
    if (!Number(get("recv_seg_bytes"), &pTarget->cbRecvSeg) || !Number(get("send_seg_bytes"), &pTarget->cbSendSeg) ||
        (szSessions != nullptr && !Number(szSessions, &nMaxSessions)) || !Number(get("bytes"), &cbSize) ||
        (szLun != nullptr && !Number(szLun, &lun))) {
        ORVA_LOG("Failed, a value of tid %d is no number in %s", tid, kOldConf);
        return Fill::kSkip;
    }
    if (lun < 0 || lun > ORVA_ISCSI_LUN_MAX) {
        ORVA_LOG("Failed, In-Valid lun %d, for tid %d in %s", lun, tid, kOldConf);
        return Fill::kSkip;
    }
    pTarget->nMaxSessions = nMaxSessions;
    if (!Copy(pTarget->szIqn, sizeof(pTarget->szIqn), get("name"))) {
        ORVA_LOG("Failed, the name of tid %d is too long in %s", tid, kOldConf);
        return Fill::kFailed;
    }
    // Any value other than "no" turns authentication on, and likewise for "mutual" below. With
    // "no" the user and password fields are not touched and keep the zeros the caller put there.
    if (strcasecmp(get("authen"), "no") == 0) {
        pTarget->authType = ORVA_ISCSI_AUTH_NONE;
    } else {
        pTarget->authType = strcasecmp(get("mutual"), "no") != 0 ? ORVA_ISCSI_AUTH_MUTUAL : ORVA_ISCSI_AUTH_CHAP;
        bool fFits = Copy(pTarget->szUser, sizeof(pTarget->szUser), get("username")) &&
                     Copy(pTarget->szPassword, sizeof(pTarget->szPassword), get("password"));
        if (pTarget->authType == ORVA_ISCSI_AUTH_MUTUAL) {
            fFits = fFits && Copy(pTarget->szMutualUser, sizeof(pTarget->szMutualUser), get("mutual_username")) &&
                    Copy(pTarget->szMutualPassword, sizeof(pTarget->szMutualPassword), get("mutual_password"));
        }
        if (!fFits) {
            ORVA_LOG("Failed, a CHAP field of tid %d is too long in %s", tid, kOldConf);
            return Fill::kFailed;
        }
    }

    // The LUN takes the id of its target. That is unique because Migrate refuses a second section
    // with the same tid.
    pLun->lid = tid;
    // Reads as many bytes as szName holds, so szIqn must not be the smaller array. The bytes
    // behind the name are 0 from the caller's clearing.
    memcpy(pLun->szName, pTarget->szIqn, sizeof(pLun->szName));
    pLun->cbSize = cbSize;
    pLun->fPreAlloc = IsYes(get("pre_alloc"));
    const char *szRoot = get("rootpath");
    // The memcpy into szRootPath below has no check of its own: 4094 characters and the terminator
    // make 4095 bytes, which the field must be able to hold.
    if (strlen(szRoot) > 4094) {
        ORVA_LOG("Failed, the rootpath of tid %d is too long in %s", tid, kOldConf);
        return Fill::kFailed;
    }
    // Only the prefix decides: an empty path or "/dev/sdb" gives a block device, "/volume1/lun" a
    // file.
    if (szRoot[0] == '\0' || strncmp(szRoot, "/dev", 4) == 0) {
        pLun->devType = ORVA_ISCSI_DEV_BLOCK;
    } else if (strncmp(szRoot, "/volume", 7) == 0) {
        pLun->devType = ORVA_ISCSI_DEV_FILE;
    } else {
        ORVA_LOG("unknown device type: [%s]", szRoot);
        return Fill::kSkip;
    }
    memcpy(pLun->szRootPath, szRoot, strlen(szRoot) + 1);
    *pLun0 = lun;
    return Fill::kOk;
}

// Owns what Migrate allocates, so that each of its early returns releases it. The list and the
// hash are passed on by address, and the destructor frees whatever the members point to in the
// end.
struct Walk {
    OLIBSZLIST *pslSections = nullptr;
    OLIBSZHASH *pshHash = nullptr;
    ISCSI_TARGET_NODE *pTarget = nullptr;
    ISCSI_LUN_NODE *pLun = nullptr;
    ~Walk()
    {
        OLIBCSzListFree(pslSections);
        OLIBCSzHashFree(pshHash);
        // The target record can hold CHAP passwords from the last section read; the LUN record has
        // none, so it is just freed.
        if (pTarget != nullptr) {
            explicit_bzero(pTarget, sizeof(*pTarget));
        }
        free(pTarget);
        free(pLun);
    }
};

// Returns 0 only after the old file was renamed. A failure inside or after the loop leaves the new
// files partly filled, and the next call deletes them before it adds anything.
int Migrate()
{
    // Nothing to convert, also once a run renamed the old file: the step
    // answers "already done" with a failure, as callers of the table expect.
    if (access(kOldConf, F_OK) != 0) {
        return -1;
    }
    // The rename of the old file is the sign that the new set is whole: new
    // files beside it are what a cut or failed run left, made again here.
    for (const char *szNew : {ORVA_ISCSI_TARGET_CONF, ORVA_ISCSI_LUN_CONF, ORVA_ISCSI_MAPPING_CONF,
                              ORVA_ISCSI_ACL_CONF}) {
        // On a first run the files may not exist, so ENOENT is fine. Any other error stops here,
        // before new records could mix with old ones.
        if (unlink(szNew) != 0 && errno != ENOENT) {
            ORVA_LOG("Failed to remove %s of an unfinished migration, errno=%d", szNew, errno);
            return -1;
        }
    }
    Walk w;
    w.pslSections = OLIBCSzListAlloc(1024);
    if (w.pslSections == nullptr) {
        ORVA_LOG("Failed to OLIBCSzListAlloc, errno=0X%X", OLIBCErrGet());
        return -1;
    }
    if (OLIBCFileEnumSection(kOldConf, &w.pslSections) < 0) {
        ORVA_LOG("Failed to OLIBCFileEnumSection %s, errno=0X%X", kOldConf, OLIBCErrGet());
        return -1;
    }
    w.pshHash = OLIBCSzHashAlloc(1024);
    w.pTarget = static_cast<ISCSI_TARGET_NODE *>(calloc(1, sizeof(ISCSI_TARGET_NODE)));
    w.pLun = static_cast<ISCSI_LUN_NODE *>(calloc(1, sizeof(ISCSI_LUN_NODE)));
    if (w.pshHash == nullptr || w.pTarget == nullptr || w.pLun == nullptr) {
        ORVA_LOG("Failed to allocate the records, errno=0X%X", OLIBCErrGet());
        return -1;
    }
    char szMax[32] = {};
    // A missing or empty value stops the migration as well, since the limit bounds the search for
    // target names below.
    if (OLIBCFileGetKeyValue(ORVA_INFO_CONF, "max_iscsitrgs", szMax, sizeof(szMax), 0) <= 0) {
        ORVA_LOG("Failed to get max_iscsitrgs from %s", ORVA_INFO_CONF);
        return -1;
    }
    int maxTargets = 0;
    if (!Number(szMax, &maxTargets) || maxTargets <= 0) {
        ORVA_LOG("INVALID VALUE max_iscsitrgs:%d", maxTargets);
        return -1;
    }

    bool fFailed = false;
    std::set<int> tidsWritten;
    // Not reset per section: the names below it were found taken, so the search goes on from here.
    int nameIndex = 1;
    for (int i = 0; i < w.pslSections->nItem; i++) {
        const char *szSection = OLIBCSzListGet(w.pslSections, i);
        ISCSI_TARGET_NODE &target = *w.pTarget;
        ISCSI_LUN_NODE &lun = *w.pLun;
        // Both records are reused for each section. FillRecords does not set every field, so
        // without the clearing a target with no authentication would inherit the user and password
        // of the section before it.
        explicit_bzero(&target, sizeof(target));
        memset(&lun, 0, sizeof(lun));
        // Otherwise a key missing from this section could still be found with the previous
        // section's value and pass the check for required keys.
        OLIBCSzHashReset(w.pshHash);
        if (OLIBCFileGetSection(kOldConf, szSection, &w.pshHash) < 0) {
            ORVA_LOG("Failed to get section '%s' of %s, errno=0X%X", szSection, kOldConf, OLIBCErrGet());
            continue;
        }
        // Stays -1 when all keys are there, else becomes the index of the first missing one, which
        // also ends the loop.
        int iMissing = -1;
        for (int k = 0; k < static_cast<int>(sizeof(kRequired) / sizeof(kRequired[0])) && iMissing < 0; k++) {
            if (OLIBCSzHashGetValue(w.pshHash, kRequired[k]) == nullptr) {
                iMissing = k;
            }
        }
        if (iMissing >= 0) {
            ORVA_LOG("Failed to get %s in %s, the %d section %d item is NULL, errno=0X%X", kRequired[iMissing],
                     kOldConf, i, iMissing, OLIBCErrGet());
            continue;
        }
        const char *szIqn = OLIBCSzHashGetValue(w.pshHash, "name");
        int tid = 0;
        // The tid is 0 when the text does not start with a number, and that is out of range as
        // well.
        if (!Number(OLIBCSzHashGetValue(w.pshHash, "tid"), &tid) || tid < 1 || tid > ORVA_ISCSI_TID_MAX) {
            ORVA_LOG("Failed, In-Valid tid %d, for %s in %s", tid, szIqn, kOldConf);
            continue;
        }
        // A second section of a tid would replace the first one's records.
        if (tidsWritten.count(tid) != 0) {
            ORVA_LOG("Failed, tid %d of %s already migrated, in %s", tid, szIqn, kOldConf);
            fFailed = true;
            continue;
        }
        int exist = 0;
        // Tries "Target-1", "Target-2" and so on until a name is free (0) or the check fails
        // (below 0). A name whose section is dropped later stays free, and the next section tries
        // it again.
        for (;;) {
            snprintf(target.szName, sizeof(target.szName), "Target-%d", nameIndex);
            exist = ORVAISCSIIsTargetNameExist(target.szName);
            if (exist <= 0) {
                break;
            }
            // With a limit of 2 and both names taken, the index becomes 3 and the migration ends
            // at once: no later section could get a name either.
            if (++nameIndex > maxTargets) {
                ORVA_LOG("Failed to generate Target Name for %s in %s, targetNameIndex:%d exceed max_targets:%d",
                         szIqn, kOldConf, nameIndex, maxTargets);
                return -1;
            }
        }
        if (exist < 0) {
            ORVA_LOG("Failed to Check target Name:%s Exist or Not", target.szName);
            continue;
        }
        int lunNumber = 0;
        const Fill fill = FillRecords(w.pshHash, tid, &target, &lun, &lunNumber);
        if (fill != Fill::kOk) {
            fFailed = fFailed || fill == Fill::kFailed;
            continue;
        }
        if (ORVAISCSIConfTargetAdd(&target) < 0) {
            ORVA_LOG("Failed to Update target tid:%d, iqn:%s", tid, target.szIqn);
            fFailed = true;
            continue;
        }
        // Recorded as soon as the target is added and kept even if the section is rolled back, so
        // another section with this tid is refused in either case.
        tidsWritten.insert(tid);
        if (ORVAISCSIConfACLAdd(tid, UPDT_ISCSI_DEFAULT_INITIATOR, ORVA_ISCSI_AUTHORITY_MAX) < 0) {
            ORVA_LOG("Failed to Update acl of target tid:%d", tid);
            fFailed = true;
            RollBack(target, false, nullptr);
            continue;
        }
        if (ORVAISCSIConfLunAdd(&lun) < 0) {
            ORVA_LOG("Failed to Update lun lid:%d name:%s", lun.lid, lun.szName);
            fFailed = true;
            RollBack(target, true, nullptr);
            continue;
        }
        // Ties the records together: a section with tid 3 and no "lun" key gives target 3 and LUN
        // record 3, which the target shows as LUN 0.
        if (ORVAISCSIConfMappingAdd(tid, lun.lid, lunNumber) < 0) {
            ORVA_LOG("Failed to Update mapping lun lid:%d to target tid:%d as mapped_lun:%d", lun.lid, tid,
                     lunNumber);
            fFailed = true;
            RollBack(target, true, &lun);
            continue;
        }
    }
    // Checked only after the loop, so one run logs the problems of all sections it reaches.
    if (fFailed) {
        return -1;
    }
    // The rename is the commit: unmade, the old file still stands and the
    // next run converts it again, so the step has not succeeded.
    if (rename(kOldConf, kOldConfBak) != 0) {
        ORVA_LOG("Failed to Re-Name %s to %s", kOldConf, kOldConfBak);
        return -1;
    }
    return 0;
}

}  // namespace

// Older builds kept every target with its one LUN in a single file; the
// iSCSI service now keeps targets, LUNs, mappings and access lists apart.
extern "C" int UpdateMigrateISCSIConf(void)
{
    const int err = Migrate();
    ORVA_LOG("%s, err=%d", "UpdateMigrateISCSIConf", err);
    return err;
}
