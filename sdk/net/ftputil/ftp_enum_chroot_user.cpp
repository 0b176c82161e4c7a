/*
 * Collects the names in the chroot list into the caller's list and returns its item count. Names
 * with a backslash count as domain users: they gather in a list of their own, merged in at the
 * end, or are dropped when "enableduserhome" is not yes. Both lists are in sort mode while the
 * file is read and are set back before the merge. A missing file gives 0 and leaves the caller's
 * list as it was.
 */
#include <errno.h>
#include <string.h>
#include <syslog.h>

#include "ftputil_internal.h"
#include "orva/errcheck.h"
#include "orva/file.h"

using namespace orva::ftputil;

extern "C" int ORVAFTPEnumChrootUser(OLIBSZLIST **ppslList)
{
    if (ppslList == nullptr || *ppslList == nullptr) {
        return -1;
    }
    OLIBSZLIST *pslDomain = OLIBCSzListAlloc(1024);
    if (pslDomain == nullptr) {
        syslog(LOG_ERR, "%s (%d) Failed to malloc for list.", __func__, __LINE__);
        return -1;
    }
    orva::ScopeExit freeDomain([&] { OLIBCSzListFree(pslDomain); });
    const bool fDomain = KeyIsYes("enableduserhome") == 1;

    FILE *fp = fopen(ORVA_FTP_CHROOT_CONF, "re");
    if (fp == nullptr) {
        if (errno == ENOENT) {
            return 0;
        }
        syslog(LOG_ERR, "%s(%d) fopen failed!! err=[%s]\n", __func__, __LINE__, strerror(errno));
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return -1;
    }
    orva::ScopeExit closeFile([&] { fclose(fp); });

    OLIBCSzListSort(*ppslList, OLIB_LIST_SORT_CASE);
    OLIBCSzListSort(pslDomain, OLIB_LIST_SORT_CASE);
    // Covers the early returns below, so the caller's list does not stay in sort mode. Being
    // declared after freeDomain, it runs before it, while pslDomain still exists.
    orva::ScopeExit unsort([&] {
        OLIBCSzListSort(*ppslList, OLIB_LIST_SORT_NONE);
        OLIBCSzListSort(pslDomain, OLIB_LIST_SORT_NONE);
    });
    std::string line;
    while (ReadLine(fp, &line)) {
        if (line.empty() || line[0] == '#' || line.find('\0') != std::string::npos) {
            continue;  // a line with a NUL in it names nobody
        }
        const bool fDomainUser = line.find('\\') != std::string::npos;
        if (fDomainUser && !fDomain) {
            continue;
        }
        if (OLIBCSzListPush(fDomainUser ? &pslDomain : ppslList, line.c_str()) < 0) {
            syslog(LOG_ERR, "%s(%d) OLIBCSzListPush failed!! err=[%d]", __func__, __LINE__, OLIBCErrGet());
            return -1;
        }
    }
    if (ferror(fp)) {
        syslog(LOG_ERR, "%s(%d) read failed!! err=[%s]\n", __func__, __LINE__, strerror(errno));
        ORVA_ERR_SET(ORVA_ERR_READ);
        return -1;
    }
    // The reset has to happen now, ahead of the merge, so the guard is released and does not
    // repeat it on return.
    unsort.Release();
    OLIBCSzListSort(*ppslList, OLIB_LIST_SORT_NONE);
    OLIBCSzListSort(pslDomain, OLIB_LIST_SORT_NONE);
    if (fDomain && pslDomain->nItem > 0 && OLIBCSzListOr(ppslList, pslDomain, 0) == nullptr) {
        ORVA_LOG("failed to merge the domain users [0x%04X]", OLIBCErrGet());
        return -1;
    }
    return (*ppslList)->nItem;
}
