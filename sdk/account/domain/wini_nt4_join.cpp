/*
 * Joins a domain by the rpc way: it settles the NetBIOS workgroup name, looks up a controller,
 * joins, and then changes the Samba configuration. The name comes from the join info if set, else
 * from the password servers, else from the domain name, KDC list or realm. Returns 0 only when
 * both the join and the configuration change succeed.
 */
#include <string.h>
#include <syslog.h>

#include "domain_internal.h"
#include "orva/errcheck.h"

extern "C" int WININt4Join(ORVAWINJOININFO *pInfo)
{
    ORVA_LOG("Use rpc join");
    if (pInfo == nullptr || pInfo->szName == nullptr || pInfo->szAccount == nullptr || pInfo->szPassword == nullptr) {
        ORVA_LOG("rpc join:invalid parameter");
        return -1;
    }
    const bool fServers = pInfo->szPasswordServer[0] != '\0';
    if (pInfo->szWorkgroup[0] != '\0') {
        ORVA_LOG("rpc join: use NetBios name=%s", pInfo->szWorkgroup);
    } else {
        if (fServers && WINIWorkgroup(pInfo->szWorkgroup, sizeof(pInfo->szWorkgroup), pInfo->szPasswordServer) == 0) {
            ORVA_LOG("rpc join: get domain netbios name=%s", pInfo->szWorkgroup);
        }
        // WINIWorkgroup empties the name when no server answers, so an empty name here means it is
        // still unknown. A list of servers without "*" rules out the other sources.
        if (pInfo->szWorkgroup[0] == '\0' && (!fServers || strchr(pInfo->szPasswordServer, '*') != nullptr)) {
            // A name without a dot serves as the NetBIOS name itself: "CORP" is taken as it is,
            // while "corp.local" must be looked up through the KDC list or, if that is empty, the
            // realm.
            if (strchr(pInfo->szName, '.') == nullptr) {
                snprintf(pInfo->szWorkgroup, sizeof(pInfo->szWorkgroup), "%s", pInfo->szName);
                ORVA_LOG("rpc join: use NetBios name=%s", pInfo->szWorkgroup);
            } else if (pInfo->szKdcList[0] != '\0' || pInfo->szRealm[0] != '\0') {
                const char *szList = pInfo->szKdcList[0] != '\0' ? pInfo->szKdcList : pInfo->szRealm;
                if (WINIWorkgroup(pInfo->szWorkgroup, sizeof(pInfo->szWorkgroup), szList) == 0) {
                    ORVA_LOG("rpc join: get domain netbios name=%s", pInfo->szWorkgroup);
                }
            } else {
                ORVA_LOG("rpc join: query netbios name failed");
                return -1;
            }
        }
    }

    OLIBPROCIO io = OLIBPROCIO_INIT;
    io.szStdoutFile = ORVA_WIN_PDC_IP;
    // Both lookups write to the file that WINIGetPdcIp reads, so "pdc" runs only after "dc" has
    // failed. A failure of both does not stop the join.
    if (orva::domain::Run({ORVA_WIN_NET, "lookup", "dc", pInfo->szWorkgroup}, &io) != 0) {
        orva::domain::Run({ORVA_WIN_NET, "lookup", "pdc", pInfo->szWorkgroup}, &io);
    }
    if (WINICheckAndJoinDomain(pInfo, 0, 0) != 0) {
        syslog(LOG_ERR, "%s(%d) rpc join failed\n", __func__, __LINE__);
        return -1;
    }
    if (ErrWINISmbConfModify1(pInfo, 0, 0) != 0) {
        syslog(LOG_ERR, "%s(%d) modify configuration failed\n", __func__, __LINE__);
        WINIState1Set("WININt4Join", "Error System.");
        return -1;
    }
    return 0;
}
