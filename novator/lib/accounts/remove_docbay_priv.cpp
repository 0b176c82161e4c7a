#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <syslog.h>

#include <vector>

#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/errcheck.h"
#include "orva/list.h"
#include "orva/user_files.h"

namespace {

const char kOldId[] = "ORVA.Docbay";
const char kNewId[] = "ORVA.PVB.App.Docbay3.Instance";

// The user names of the privilege file, comments, admin and guest left out.
bool ReadNames(OLIBSZLIST **ppslNames)
{
    FILE *fp = fopen("/etc/orvaappprivilege.conf", "re");
    if (fp == nullptr) {
        return false;
    }
    bool fOk = true;
    char *pLine = nullptr;
    size_t cbLine = 0;
    while (fOk && getline(&pLine, &cbLine, fp) >= 0) {
        pLine[strcspn(pLine, ":\r\n")] = '\0';
        if (pLine[0] == '#' || pLine[0] == '\0' || strcasecmp(pLine, "admin") == 0 || strcasecmp(pLine, "guest") == 0) {
            continue;
        }
        fOk = OLIBCSzListPush(ppslNames, pLine) >= 0;
    }
    fOk = fOk && ferror(fp) == 0;
    free(pLine);
    fclose(fp);
    return fOk;
}

}  // namespace

extern "C" int RemoveDocbayPriv(void)
{
    OLIBSZLIST *pslNames = OLIBCSzListAlloc(512);
    if (pslNames == nullptr) {
        ORVA_LOG("Out of memory.");
        ORVA_LOG("%s, ret: %d", "RemoveDocbayPriv", -1);
        return -1;
    }
    if (!ReadNames(&pslNames)) {
        OLIBCSzListFree(pslNames);
        ORVA_LOG("%s, ret: %d", "RemoveDocbayPriv", -1);
        return -1;
    }
    // All lists are read under one lock and one open of the cache, and every
    // changed list is stored with one dump of the account files: per user,
    // both would be paid once for each user.
    std::vector<const char *> rgszAll;
    for (int i = 0; i < pslNames->nItem; i++) {
        rgszAll.push_back(OLIBCSzListGet(pslNames, i));
    }
    std::vector<OLIBSZLIST *> rgpslRead(rgszAll.size(), nullptr);
    // Lists that cannot be had are null, and those users are skipped; a
    // cache that cannot be opened, or not brought up to the privilege file
    // (its old lists stored back would undo the file), leaves every old id
    // in place, which is a failure.
    if (UserIPrivilegeGetMany(rgszAll.data(), static_cast<int>(rgszAll.size()), rgpslRead.data()) != 0) {
        ORVA_LOG("UserIPrivilegeGetMany failed!! err=[%d]", static_cast<int>(OLIBCErrGet()));
        OLIBCSzListFree(pslNames);
        ORVA_LOG("%s, ret: %d", "RemoveDocbayPriv", -1);
        return -1;
    }
    std::vector<const char *> rgszNames;
    std::vector<OLIBSZLIST *> rgpslLists;
    for (size_t i = 0; i < rgszAll.size(); i++) {
        OLIBSZLIST *pslIds = rgpslRead[i];
        if (pslIds == nullptr) {
            continue;
        }
        const int at = OLIBCSzListFind(pslIds, kOldId);
        if (at < 0) {
            OLIBCSzListFree(pslIds);
            continue;
        }
        if (OLIBCSzListRemove(pslIds, at) == nullptr) {
            ORVA_LOG("OLIBCSzListRemove failed!! err=[%d]", static_cast<int>(OLIBCErrGet()));
        }
        if (OLIBCSzListFind(pslIds, kNewId) < 0 && OLIBCSzListPush(&pslIds, kNewId) < 0) {
            ORVA_LOG("OLIBCSzListPush failed!! err=[%d]", static_cast<int>(OLIBCErrGet()));
            OLIBCSzListFree(pslIds);
            continue;
        }
        rgszNames.push_back(rgszAll[i]);
        rgpslLists.push_back(pslIds);
    }
    // A store that fails keeps the old ids for the next run: a failure.
    int ret = 0;
    if (!rgszNames.empty() &&
        OLIBUserPrivilegeSet(rgszNames.data(), rgpslLists.data(), static_cast<int>(rgszNames.size())) != 0) {
        ORVA_LOG("OLIBUserPrivilegeSetOne failed!! err=[%d]", static_cast<int>(OLIBCErrGet()));
        ret = -1;
    }
    for (OLIBSZLIST *psl : rgpslLists) {
        OLIBCSzListFree(psl);
    }
    OLIBCSzListFree(pslNames);
    ORVA_LOG("%s, ret: %d", "RemoveDocbayPriv", ret);
    return ret;
}
