#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <syslog.h>

#include <string>

#include "novator/updt.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/user.h"

namespace {

const char kOrvaUser[] = "/etc/orvauser.conf";
const char kMail[] = "/etc/mail";
const char kIndexPrefix[] = "#$_@UID__INDEX@_$";
const char kComment[] = "# record user misc, format \"user_name:user_privilege:user_mail\"\n";

// The uid index line of the old file, with its line feed, or "": the user
// database numbers new users from it, so that a deleted user's uid is not
// handed out again.
std::string IndexLine(FILE *fp)
{
    std::string index;
    if (fp == nullptr) {
        return index;
    }
    char *pLine = nullptr;
    size_t cbLine = 0;
    ssize_t cch = 0;
    while ((cch = getline(&pLine, &cbLine, fp)) > 0) {
        if (strncmp(pLine, kIndexPrefix, sizeof(kIndexPrefix) - 1) == 0) {
            index.assign(pLine, static_cast<size_t>(cch));
            if (index.back() != '\n') {
                index += '\n';
            }
            break;
        }
    }
    free(pLine);
    return index;
}

// A unit older than the file lacks it, and the user database is built
// from it: made empty (whole, through the safe rewrite) before any look-up.
int MakeIfMissing()
{
    struct stat st;
    if (stat(kOrvaUser, &st) == 0 || errno != ENOENT) {
        return 0;
    }
    OLIBFILEREWRITE rw;
    if (OLIBCFileRewriteBegin(&rw, kOrvaUser, nullptr) != 0) {
        return -1;
    }
    rw.mode = 0644;
    return OLIBCFileRewriteCommit(&rw);
}

}  // namespace

extern "C" int UPDTOrvaUserConfInit(void)
{
    if (MakeIfMissing() != 0) {
        ORVA_LOG("get user uid failed. errno=%d", errno);
        ORVA_LOG("%s, ret: %d", "UPDTOrvaUserConfInit", -1);
        return -1;
    }
    ORVALOCALUSERINFO *pList = nullptr;
    if (ORVALocalUserInfoEnum(&pList) < 0) {
        ORVA_LOG("ORVALocalUserInfoEnum failed. orvaerr=[0x%04X]", OLIBCErrGet());
        ORVA_LOG("%s, ret: %d", "UPDTOrvaUserConfInit", -1);
        return -1;
    }
    // A file that cannot be read has no index to keep.
    FILE *fpOld = fopen(kOrvaUser, "re");
    OLIBFILEREWRITE rw;
    if (OLIBCFileRewriteBegin(&rw, kOrvaUser, fpOld) != 0) {
        ORVA_LOG("get user uid failed. errno=%d", errno);
        ORVALocalUserInfoFree(&pList);
        ORVA_LOG("%s, ret: %d", "UPDTOrvaUserConfInit", -1);
        return -1;
    }
    rw.mode = 0644;
    int ret = 0;
    const std::string index = IndexLine(rw.fpIn);
    if (!index.empty() && (fputs(index.c_str(), rw.fpOut) == EOF || fputs(kComment, rw.fpOut) == EOF)) {
        ORVA_LOG("fprintf failed. errno:%d, message:%m", errno);
        ret = -1;
    }
    for (const ORVALOCALUSERINFO *p = pList; ret == 0 && p != nullptr; p = p->pNext) {
        if (p->uid <= 1025) {
            continue;
        }
        char szMail[1024] = {};
        if (OLIBCFileGetKeyValue(kMail, p->szName, szMail, sizeof(szMail), OLIB_FILE_KEY_FIRST) < 0) {
            ORVA_LOG("OLIBCFileGetKeyValue failed. orvaerr=[0x%04X]", OLIBCErrGet());
            szMail[0] = '\0';
        }
        char szLine[1524];
        snprintf(szLine, sizeof(szLine), "%s:11:%s", p->szName, szMail);
        if (fprintf(rw.fpOut, "%s\n", szLine) < 0) {
            ORVA_LOG("fprintf failed. errno:%d, message:%m", errno);
            ret = -1;
        }
    }
    ORVALocalUserInfoFree(&pList);
    ORVA_LOG("%s, ret: %d", "UPDTOrvaUserConfInit", ret);
    if (ret != 0) {
        OLIBCFileRewriteAbort(&rw);
        return -1;
    }
    // The whole file or none of it: a torn one would lose users' settings.
    if (OLIBCFileRewriteCommit(&rw) != 0) {
        ORVA_LOG("fprintf failed. errno:%d, message:%m", errno);
        return -1;
    }
    return 0;
}
