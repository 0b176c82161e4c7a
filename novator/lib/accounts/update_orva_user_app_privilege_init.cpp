/*
 * Builds the application privilege file from the old user file. Each line passes through
 * ConvertLine, which turns the user's numeric mask into a list of ids, adds one more id and dumps
 * the list to the rewrite stream. The rewrite is committed only when every line was converted and
 * the input was read to its end; otherwise it is aborted.
 */
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <syslog.h>

#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/list.h"
#include "orva/user_files.h"

namespace {

const char kDocbay3[] = "ORVA.PVB.App.Docbay3.Instance";

// One line of the old user file onto the new privilege file: 1 written or
// skipped, -1 the step ends.
int ConvertLine(char *szLine, FILE *fpOut)
{
    szLine[strcspn(szLine, "\r\n")] = '\0';
    if (szLine[0] == '#') {
        return 1;
    }
    char *pColon = strchr(szLine, ':');
    // An empty line has no colon either, so it ends the whole step, unlike a comment line.
    if (pColon == nullptr) {
        return -1;
    }
    *pColon = '\0';
    if (strcasecmp(szLine, "admin") == 0 || strcasecmp(szLine, "guest") == 0) {
        return 1;
    }
    char *szMask = pColon + 1;
    // Cuts off the later fields: "anna:5:x" leaves the name "anna" and the mask text "5". Text
    // without leading digits gives mask 0.
    szMask[strcspn(szMask, ":")] = '\0';
    const uint32_t mask = static_cast<uint32_t>(strtoul(szMask, nullptr, 10));
    OLIBSZLIST *pslIds = OLIBUserPrivilegeMaskToList(mask);
    if (pslIds == nullptr) {
        return -1;
    }
    // The push gets the list's address because it may replace the list, so the dump and the free
    // below use the updated pointer.
    const int ret = OLIBCSzListPush(&pslIds, kDocbay3) >= 0 && OLIBUserPrivilegeDumpFp(fpOut, szLine, pslIds) == 0 ? 1
                                                                                                                   : -1;
    OLIBCSzListFree(pslIds);
    return ret;
}

}  // namespace

extern "C" int UpdateOrvaUserAppPrivilegeInit(void)
{
    FILE *fpIn = fopen("/etc/orvauser.conf", "re");
    if (fpIn == nullptr) {
        ORVA_LOG("%s, ret: %d", "UpdateOrvaUserAppPrivilegeInit", -1);
        return -1;
    }
    OLIBFILEREWRITE rw;
    if (OLIBCFileRewriteBegin(&rw, "/etc/orvaappprivilege.conf", nullptr) != 0) {
        fclose(fpIn);
        ORVA_LOG("%s, ret: %d", "UpdateOrvaUserAppPrivilegeInit", -1);
        return -1;
    }
    rw.mode = 0644;
    int ret = 0;
    char *pLine = nullptr;
    size_t cbLine = 0;
    while (ret == 0 && getline(&pLine, &cbLine, fpIn) >= 0) {
        if (ConvertLine(pLine, rw.fpOut) < 0) {
            ret = -1;
        }
    }
    // getline ends the loop the same way at end of file and on a read error; without this check a
    // partly read file would be committed.
    if (ret == 0 && ferror(fpIn) != 0) {
        ret = -1;
    }
    free(pLine);
    fclose(fpIn);
    ORVA_LOG("%s, ret: %d", "UpdateOrvaUserAppPrivilegeInit", ret);
    if (ret != 0) {
        OLIBCFileRewriteAbort(&rw);
        return -1;
    }
    if (OLIBCFileRewriteCommit(&rw) != 0) {
        ORVA_LOG("fchmod failed. errno:%d, message:%m", errno);
        return -1;
    }
    return 0;
}
