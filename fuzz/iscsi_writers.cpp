// The iSCSI writers over settings files as they may stand: each adds one
// section into an existing file. Input: a selector byte (writer, ids), the
// file's content up to a NUL byte, then the name, a line feed, and the iqn,
// root path or initiator name. A writer that reports success leaves a file
// that loads with the record in it; one that fails leaves the file as it was.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "fuzz_support.h"
#include "orva/file.h"
#include "orva/iscsi.h"

namespace {

// Loads one kind (flags) and gives the record count, -1 when the load fails.
int LoadKind(uint32_t flags, ISCSI_TARGET *pConf)
{
    ISCSI_FILTER filter;
    memset(&filter, 0, sizeof(filter));
    filter.flags = flags;
    memset(pConf, 0, sizeof(*pConf));
    return ORVAISCSIConfGet(&filter, pConf) == 0 ? 0 : -1;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    orvafuzz::RequireRoot();
    mkdir("/usr/orva", 0755);
    mkdir("/usr/orva/etc", 0755);
    mkdir("/volume1", 0755);  // root paths on it are accepted
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    orvafuzz::Input in(pData, cb);
    const uint8_t sel = in.Byte();
    const uint8_t idByte = in.Byte();
    const std::string file = in.Text('\0');
    const std::string name = in.Text();
    const std::string text = in.Text();
    const int kind = sel % 4;
    const char *const rgszFile[] = {ORVA_ISCSI_TARGET_CONF, ORVA_ISCSI_LUN_CONF, ORVA_ISCSI_MAPPING_CONF,
                                    ORVA_ISCSI_ACL_CONF};
    for (const char *sz : rgszFile) {
        unlink(sz);
    }
    if ((sel & 0x80) == 0) {  // else the file is missing
        orvafuzz::WriteWhole(rgszFile[kind], file.data(), file.size());
    }
    const std::string before = orvafuzz::ReadWhole(rgszFile[kind]);
    const int id = idByte % 8 + ((sel >> 2) & 1) * 250;  // also 0 and above the ranges

    int ret = -1;
    uint32_t loadFlags = 0;
    // What the record holds: a text longer than its field is cut by the
    // record, not by the writer.
    std::string stored;
    if (kind == 0) {
        ISCSI_TARGET_NODE target;
        memset(&target, 0, sizeof(target));
        target.tid = id;
        snprintf(target.szName, sizeof(target.szName), "%s", name.c_str());
        snprintf(target.szIqn, sizeof(target.szIqn), "%s", text.c_str());
        target.authType = (sel >> 3) & 3;
        stored = target.szName;
        ret = ORVAISCSIConfTargetAdd(&target);
        loadFlags = ISCSI_FILTER_LOAD_TARGET;
    } else if (kind == 1) {
        ISCSI_LUN_NODE *pLun = static_cast<ISCSI_LUN_NODE *>(calloc(1, sizeof(ISCSI_LUN_NODE)));
        pLun->lid = id;
        snprintf(pLun->szName, sizeof(pLun->szName), "%s", name.c_str());
        snprintf(pLun->szRootPath, sizeof(pLun->szRootPath), "%s", text.c_str());
        stored = pLun->szRootPath;
        ret = ORVAISCSIConfLunAdd(pLun);
        free(pLun);
        loadFlags = ISCSI_FILTER_LOAD_LUN;
    } else if (kind == 2) {
        ret = ORVAISCSIConfMappingAdd(id, idByte / 8 + 1, (sel >> 3) & 7);
        loadFlags = ISCSI_FILTER_LOAD_MAPPING;
    } else {
        ret = ORVAISCSIConfACLAdd(id, text.c_str(), (sel >> 3) & 7);
        if (ret == 0) {
            char szSection[300];
            char szValue[16] = "";
            snprintf(szSection, sizeof(szSection), "iSCSI_ACL_T%d_%s", id, text.c_str());
            if (OLIBCFileGetSectionValue(ORVA_ISCSI_ACL_CONF, szSection, "authority", szValue, sizeof(szValue)) < 0 ||
                atoi(szValue) != ((sel >> 3) & 7)) {
                abort();  // written, yet not read back
            }
        }
    }

    if (ret != 0) {
        if (orvafuzz::ReadWhole(rgszFile[kind]) != before) {
            abort();  // a refused write changed the file
        }
        return 0;
    }
    if (kind == 3) {
        return 0;
    }
    ISCSI_TARGET conf;
    if (LoadKind(loadFlags, &conf) != 0) {
        abort();  // written, yet the file no longer loads
    }
    bool fFound = false;
    if (kind == 0) {
        for (ISCSI_LIST *p = conf.targetList.next; p != &conf.targetList; p = p->next) {
            const ISCSI_TARGET_NODE *pT = ISCSI_NODE(p, ISCSI_TARGET_NODE);
            fFound = fFound || (pT->tid == id && strcmp(pT->szName, stored.c_str()) == 0);
        }
    } else if (kind == 1) {
        for (ISCSI_LIST *p = conf.lunList.next; p != &conf.lunList; p = p->next) {
            const ISCSI_LUN_NODE *pL = ISCSI_NODE(p, ISCSI_LUN_NODE);
            fFound = fFound || (pL->lid == id && strcmp(pL->szRootPath, stored.c_str()) == 0);
        }
    } else {
        for (ISCSI_LIST *p = conf.mappingList.next; p != &conf.mappingList; p = p->next) {
            const ISCSI_MAPPING_NODE *pM = ISCSI_NODE(p, ISCSI_MAPPING_NODE);
            fFound = fFound || (pM->tid == id && pM->lun == ((sel >> 3) & 7));
        }
    }
    ORVAISCSIConfFree(&conf);
    if (!fFound) {
        abort();  // written, yet not loaded
    }
    return 0;
}
