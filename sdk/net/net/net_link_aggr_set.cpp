#include <syslog.h>

#include "net_internal.h"
#include "orva/errcheck.h"
#include "orva/proc.h"

namespace {

enum Kind { kCreate = 0, kRemove = 1, kChange = 2 };

// "/etc/rc.network <action> <bond> <ports...>", waited for; its status is
// not looked at.
void RcNetwork(const char *szAction, const ORVALINKAGGR &aggr)
{
    char *rgszArgv[3 + ORVA_LINKAGGR_SLAVES_MAX + 1];
    int n = 0;
    rgszArgv[n++] = const_cast<char *>(orva::kNetRcNetwork);
    rgszArgv[n++] = const_cast<char *>(szAction);
    rgszArgv[n++] = const_cast<char *>(aggr.szBondName);
    for (int i = 0; i < aggr.nSlaves; ++i) {
        rgszArgv[n++] = const_cast<char *>(aggr.rgszSlaves[i]);
    }
    rgszArgv[n] = nullptr;
    OLIBCProcExecIO(orva::kNetRcNetwork, rgszArgv, nullptr);
}

// Every name of the record must be usable as an interface name: no path
// out of the configuration folder, no name cut short.
bool RecordUsable(const ORVALINKAGGR &aggr)
{
    if (!orva::NetIfNameUsable(aggr.szBondName, sizeof(aggr.szBondName)) || aggr.nSlaves < 0 ||
        aggr.nSlaves > ORVA_LINKAGGR_SLAVES_MAX) {
        return false;
    }
    // An empty port name is refused by the writer, after the stop.
    for (int i = 0; i < aggr.nSlaves; ++i) {
        if (aggr.rgszSlaves[i][0] != '\0' && !orva::NetIfNameUsable(aggr.rgszSlaves[i], sizeof(aggr.rgszSlaves[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int ORVANetLinkAggrSet(ORVALINKAGGR *pAggr)
{
    ORVA_CHECK_ARG_QUIET(pAggr != nullptr && pAggr->szBondName[0] != '\0', -1);
    ORVA_CHECK_ARG_QUIET(pAggr->mode >= ORVA_LINKAGGR_NONE && pAggr->mode <= ORVA_LINKAGGR_ACTIVE_BACKUP, -1);
    // Names reach file paths, file lines and a program's arguments.
    ORVA_CHECK_ARG_QUIET(pAggr->mode == ORVA_LINKAGGR_NONE ? orva::NetIfNameUsable(pAggr->szBondName, 16)
                                                          : RecordUsable(*pAggr),
                         -1);
    ORVALINKAGGR cur;
    if (ORVANetLinkAggrGet(pAggr->szBondName, &cur) != 0) {
        return -1;
    }
    Kind kind;
    if (pAggr->mode == ORVA_LINKAGGR_NONE) {
        if (cur.mode == ORVA_LINKAGGR_NONE) {
            return 0;
        }
        kind = kRemove;
        pAggr->nSlaves = cur.nSlaves;
        memcpy(pAggr->rgszSlaves, cur.rgszSlaves, sizeof(pAggr->rgszSlaves));
    } else if (cur.mode == ORVA_LINKAGGR_NONE) {
        kind = kCreate;
    } else if (memcmp(pAggr, &cur, sizeof(cur)) == 0) {
        return 0;
    } else {
        kind = kChange;
    }

    PLUGIN_COMMON_DATA plugin = {};
    if (kind != kChange) {
        ORVAPluginInit("net", "net/ifname_change", &plugin);
        if (LinkAggrPluginArgsSet(&plugin, kind, pAggr, 0) != 0 ||
            ORVAPluginAction(ORVA_PLUGIN_ACTION_PRE, &plugin) != 0) {
            ORVA_LOG("Fail to execute net plugin (PRE) [0x%04X %s:%d]", OLIBCErrGet(), OLIBCErrGetFile(),
                     OLIBCErrGetLine());
        }
    }

    RcNetwork("stop", *pAggr);
    // Every ifcfg file of both states, to be put back whole when any step
    // fails (the writers undo only their own part).
    orva::NetFileSnapshot snapshot;
    int ret = snapshot.Take(orva::NetBondFiles(pAggr, &cur)) ? 0 : -1;
    if (ret == 0) {
        switch (kind) {
        case kCreate:
            ret = NetLinkAggrConfSet(pAggr);
            break;
        case kRemove:
            ret = ORVANetLinkAggrConfDel(pAggr);
            break;
        case kChange:
            // The new files are written over the plain ones only.
            ret = ORVANetLinkAggrConfDel(&cur) == 0 ? NetLinkAggrConfSet(pAggr) : -1;
            break;
        }
        if (ret != 0) {
            snapshot.Restore();
        }
    }
    // What the caller sees is the failure of the files, not what the
    // restart and the plugins may record after it.
    const uint32_t code = OLIBCErrGet();
    const char *szFile = OLIBCErrGetFile();
    const int line = OLIBCErrGetLine();
    RcNetwork("start", *pAggr);

    if (plugin.fInit) {
        if (LinkAggrPluginArgsSet(&plugin, kind, pAggr, ret) != 0 ||
            ORVAPluginAction(ORVA_PLUGIN_ACTION_POST, &plugin) != 0) {
            ORVA_LOG("Fail to execute net plugin (POST) [0x%04X %s:%d]", OLIBCErrGet(), OLIBCErrGetFile(),
                     OLIBCErrGetLine());
        }
    }
    ORVAPluginExit(&plugin);
    if (ret != 0) {
        OLIBCErrSetEx(code, szFile, line);
    }
    return ret;
}
