#include <string.h>
#include <syslog.h>

#include <string>

#include "system_internal.h"
#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/conf.h"
#include "orva/crontab.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/list.h"

extern "C" int UpdateDelR2REntryFromCrontab(void)
{
    if (OLIBCFileCheckKeyValue(ORVA_INFO_CONF_DEFAULTS, "support_r2r", "yes", 0) != 1) {
        return 0;
    }
    OLIBSZLIST *pslTasks = OLIBCSzListAlloc(512);
    if (pslTasks == nullptr) {
        ORVA_LOG("Out of memory!!, orvaerr=[0x%04X %s:%d]", UPDT_ERR_ARGS);
        return -1;
    }
    orva::ScopeExit freeTasks([&pslTasks] { OLIBCSzListFree(pslTasks); });
    if (OLIBCFileEnumSection("/usr/orva/etc/R2RTask.conf", &pslTasks) < 0) {
        ORVA_LOG("Not found R2R tasks!!, orvaerr=[0x%04X %s:%d]", UPDT_ERR_ARGS);
        return 0;
    }
    int ret = 0;
    for (int i = 0; i < pslTasks->nItem; i++) {
        const char *szTask = OLIBCSzListGet(pslTasks, i);
        if (szTask == nullptr) {
            continue;
        }
        const std::string cmd = std::string("/usr/orva/bin/r2r_syncer") + " sync \"" + szTask + "\"";
        OLIBCErrSet(0);
        if (ORVAScheduleRemove(cmd.c_str()) < 0) {
            ORVA_LOG("ORVAScheduleRemove() failed!! szCmd=[%s], orvaerr=[0x%04X %s:%d]", cmd.c_str(), UPDT_ERR_ARGS);
            // A name no crontab line can carry is refused and stays so; a
            // line the crontab still holds after a failed rewrite is left
            // for the next run, which must know of it.
            if (OLIBCErrGet() != ORVA_ERR_BAD_ARG) {
                ret = -1;
            }
        }
    }
    ORVA_LOG("%s, err: %d", "UpdateDelR2REntryFromCrontab", ret);
    return ret;
}
