// The old iSCSI file migrated into the four files of the iSCSI service.
// Input: the bytes of "/etc/iscsitrg.conf". Whatever the step wrote loads
// back: every target has its LUN (same lid, its IQN as name) and its mapping,
// and the old file goes only after a run without failures.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>

#include "fuzz_support.h"
#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/iscsi.h"

namespace {

const char kOld[] = "/etc/iscsitrg.conf";

void Check(bool f, const char *szWhat)
{
    if (!f) {
        fprintf(stderr, "old_iscsi_conf: %s\n", szWhat);
        abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    orvafuzz::RequireRoot();
    mkdir("/usr/orva", 0755);
    mkdir("/usr/orva/etc", 0755);
    const char szInfo[] = "max_iscsitrgs=\"8\"\n";
    orvafuzz::WriteWhole("/etc/orvainfo.conf", szInfo, strlen(szInfo));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    for (const char *szPath : {ORVA_ISCSI_TARGET_CONF, ORVA_ISCSI_LUN_CONF, ORVA_ISCSI_MAPPING_CONF,
                               ORVA_ISCSI_ACL_CONF, "/etc/iscsitrg.conf.bak"}) {
        unlink(szPath);
    }
    orvafuzz::WriteWhole(kOld, pData, cb);
    const int err = UpdateMigrateISCSIConf();
    Check(err == 0 || err == -1, "result");

    ISCSI_FILTER filter;
    memset(&filter, 0, sizeof(filter));
    filter.flags = ISCSI_FILTER_LOAD_ALL;
    ISCSI_TARGET conf;
    memset(&conf, 0, sizeof(conf));
    Check(ORVAISCSIConfGet(&filter, &conf) == 0, "written files do not load");
    std::set<int> lids;
    for (ISCSI_LIST *p = conf.lunList.next; conf.nLun > 0 && p != &conf.lunList; p = p->next) {
        lids.insert(ISCSI_NODE(p, ISCSI_LUN_NODE)->lid);
    }
    std::set<int> mapped;
    for (ISCSI_LIST *p = conf.mappingList.next; conf.nMapping > 0 && p != &conf.mappingList; p = p->next) {
        const ISCSI_MAPPING_NODE *pMap = ISCSI_NODE(p, ISCSI_MAPPING_NODE);
        Check(pMap->pLun != nullptr && pMap->pTarget != nullptr && pMap->lid == pMap->tid, "mapping joins nothing");
        Check(strcmp(pMap->pLun->szName, pMap->pTarget->szIqn) == 0, "LUN name is not the IQN");
        mapped.insert(pMap->tid);
    }
    for (ISCSI_LIST *p = conf.targetList.next; conf.nTarget > 0 && p != &conf.targetList; p = p->next) {
        const ISCSI_TARGET_NODE *pTarget = ISCSI_NODE(p, ISCSI_TARGET_NODE);
        Check(lids.count(pTarget->tid) == 1 && mapped.count(pTarget->tid) == 1, "target without LUN or mapping");
        Check(strncmp(pTarget->szName, "Target-", 7) == 0, "target name");
    }
    Check(conf.nTarget == conf.nLun && conf.nTarget == conf.nMapping, "record counts differ");
    // The old file goes only after a run without failures.
    Check(err != 0 || access(kOld, F_OK) != 0, "old file kept after success");
    ORVAISCSIConfFree(&conf);
    return 0;
}
