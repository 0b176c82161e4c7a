/*
 * Runs "net ads info" against the listed servers until one answers, leaving the output in
 * ORVA_WIN_ADSINFO.
 */
#include "domain_internal.h"
#include "orva/errcheck.h"

extern "C" int WINIAdsInfoByServers(const char *szServerList)
{
    if (szServerList == nullptr || szServerList[0] == '\0') {
        ORVA_LOG("Invalid parameter, empty IP list");
        return -1;
    }
    OLIBPROCIO io = OLIBPROCIO_INIT;
    io.szStdoutFile = ORVA_WIN_ADSINFO;
    for (const std::string &entry : orva::domain::ServerEntries(szServerList, SIZE_MAX)) {
        // Each entry is tried as -w, -S and -I in turn before the next entry; the first zero
        // status ends the search.
        for (const char *szOpt : {"-w", "-S", "-I"}) {
            if (orva::domain::Run({ORVA_WIN_NET, "ads", "info", szOpt, entry}, &io) == 0) {
                return 0;
            }
        }
    }
    return -1;
}
