/*
 * Adds the IP addresses in the client fields of the deny file to the caller's list, which must
 * already be allocated. Comments, empty lines and fields that are no IP address are passed over.
 * The result is the list's whole item count, including what it held before; after a failure,
 * addresses already added stay in it.
 */
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <syslog.h>

#include "ftputil_internal.h"
#include "orva/errcheck.h"
#include "orva/network.h"

using namespace orva::ftputil;

extern "C" int ConnSecurityDenyIPEnum(OLIBSZLIST **ppslList)
{
    if (ppslList == nullptr || *ppslList == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    FILE *fp = fopen(ORVA_FTP_HOSTS_DENY, "re");
    if (fp == nullptr) {
        syslog(LOG_ERR, "%s: %s(%d) - fopen(%s) failed!! err=[%s]\n", ORVA_SRC, __func__, __LINE__,
               ORVA_FTP_HOSTS_DENY, strerror(errno));
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return -1;
    }
    orva::ScopeExit closeFile([&] { fclose(fp); });
    std::string line;
    std::string field;
    while (ReadLine(fp, &line)) {
        if (line.empty() || line[0] == '#' || !DenyClientField(line.c_str(), &field) || field.empty()) {
            continue;
        }
        if (ORVANetIsIPAddr(field.c_str()) != 1) {
            continue;
        }
        if (OLIBCSzListPush(ppslList, field.c_str()) < 0) {
            syslog(LOG_ERR, "%s: %s(%d) - OLIBCSzListPush(%s) failed!! err=[%d]\n", ORVA_SRC, __func__, __LINE__,
                   field.c_str(), OLIBCErrGet());
            return -1;
        }
    }
    // The end of the loop alone does not tell end of file from a read error; without this check a
    // partial list would pass as complete.
    if (ferror(fp)) {
        ORVA_LOG("failed to read %s", ORVA_FTP_HOSTS_DENY);
        ORVA_ERR_SET(ORVA_ERR_READ);
        return -1;
    }
    return (*ppslList)->nItem;
}
