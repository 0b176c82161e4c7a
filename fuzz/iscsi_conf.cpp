// The four iSCSI settings files as the configuration loader reads them,
// the access-list section names, and the loaders' number reader. Input: a
// selector byte, then the target, LUN, mapping and access-list files
// separated by NUL bytes.
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>

#include "fuzz_support.h"
#include "sdk/storage/iscsi/iscsi_internal.h"

namespace {

bool Ended(const char *sz, size_t cb)
{
    return strnlen(sz, cb) < cb;
}

// The list holds count nodes, linked both ways.
int Count(const ISCSI_LIST *pHead)
{
    int n = 0;
    for (const ISCSI_LIST *p = pHead->next; p != pHead; p = p->next) {
        if (p->next->prev != p || ++n > 100000) {
            abort();
        }
    }
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    orvafuzz::RequireRoot();
    mkdir("/usr/orva", 0755);
    mkdir("/usr/orva/etc", 0755);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    orvafuzz::Input in(pData, cb);
    uint8_t sel = in.Byte();
    const char *const rgszFile[] = {ORVA_ISCSI_TARGET_CONF, ORVA_ISCSI_LUN_CONF, ORVA_ISCSI_MAPPING_CONF,
                                    ORVA_ISCSI_ACL_CONF};
    std::string first;
    for (int i = 0; i < 4; i++) {
        std::string part = i < 3 ? in.Text('\0') : orvafuzz::CText(in.Rest());
        if (i == 0) {
            first = part;
        }
        orvafuzz::WriteWhole(rgszFile[i], part.data(), part.size());
    }

    ISCSI_FILTER filter;
    memset(&filter, 0, sizeof(filter));
    filter.flags = ISCSI_FILTER_LOAD_ALL | ((sel & 1) ? ISCSI_FILTER_MAPPED : 0);
    ISCSI_TARGET conf;
    memset(&conf, 0, sizeof(conf));
    int r = ORVAISCSIConfGet(&filter, &conf);
    if (r == 0) {
        if (Count(&conf.targetList) != conf.nTarget || Count(&conf.lunList) != conf.nLun ||
            Count(&conf.mappingList) != conf.nMapping) {
            abort();
        }
        for (ISCSI_LIST *p = conf.targetList.next; p != &conf.targetList; p = p->next) {
            ISCSI_TARGET_NODE *pT = ISCSI_NODE(p, ISCSI_TARGET_NODE);
            if (!Ended(pT->szName, sizeof(pT->szName)) || !Ended(pT->szIqn, sizeof(pT->szIqn)) ||
                !Ended(pT->szPassword, sizeof(pT->szPassword))) {
                abort();
            }
        }
        for (ISCSI_LIST *p = conf.lunList.next; p != &conf.lunList; p = p->next) {
            ISCSI_LUN_NODE *pL = ISCSI_NODE(p, ISCSI_LUN_NODE);
            if (!Ended(pL->szName, sizeof(pL->szName)) || !Ended(pL->szRootPath, sizeof(pL->szRootPath))) {
                abort();
            }
        }
        for (ISCSI_LIST *p = conf.mappingList.next; p != &conf.mappingList; p = p->next) {
            ISCSI_MAPPING_NODE *pM = ISCSI_NODE(p, ISCSI_MAPPING_NODE);
            if ((pM->pTarget != nullptr && pM->pTarget->tid != pM->tid) ||
                (pM->pLun != nullptr && pM->pLun->lid != pM->lid) ||
                ((sel & 1) && (pM->pTarget == nullptr || pM->pLun == nullptr))) {
                abort();
            }
        }
        ORVAISCSIConfFree(&conf);
    } else if (r != -1 || conf.nTarget != 0 || conf.nLun != 0 || conf.nMapping != 0) {
        abort();  // a failed load leaves nothing behind
    }
    if (ORVAISCSIIsTargetNameExist(first.c_str()) < -1) {
        abort();
    }

    // Access-list sections of one target: the parse of every name.
    ORVAISCSIConfTargetACLsRemove((sel >> 1) % ORVA_ISCSI_TID_MAX + 1);

    // The 32-bit reader is the 64-bit one clamped to its type.
    int64_t ll = orva::iscsi::ParseInt64(first.c_str());
    if (orva::iscsi::ParseInt(first.c_str()) != (ll > INT32_MAX ? INT32_MAX : ll < INT32_MIN ? INT32_MIN : ll)) {
        abort();
    }
    orva::iscsi::ParseUint64(first.c_str());
    return 0;
}
