#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "orva/errcheck.h"
#include "group_internal.h"

namespace {

/* One "/etc/group" line (without its newline) into both files: 0, 1 for a
 * line skipped, -1. */
int StoreLine(char *szLine, OLIBBDB *pName, OLIBBDB *pGid, ORVAUSERDB *pUserDb, char **pszMembers, size_t *pcbMembers)
{
    char *p1 = strchr(szLine, ':');
    char *p2 = p1 != nullptr ? strchr(p1 + 1, ':') : nullptr;
    char *p3 = p2 != nullptr ? strchr(p2 + 1, ':') : nullptr;
    if (p3 == nullptr) {
        return 1;
    }
    const std::string name(szLine, static_cast<size_t>(p1 - szLine));
    const std::string head(szLine, static_cast<size_t>(p3 - szLine));
    const std::string gidText(p2 + 1, static_cast<size_t>(p3 - p2 - 1));
    char szKey[OLIB_BDB_KEY_NAME_SIZE];
    const int cbKey = GroupIKeyOfName(name.c_str(), szKey, GROUP_KEY_WRITE_SIZE);
    if (cbKey < 0) {
        ORVA_LOG("OLIBCUnicodeUTF8StrUpper failed, str=%s", name.c_str());
        return -1;
    }
    uint32_t gid = 0;
    if (UserIParseId(gidText.c_str(), &gid) != 0) {
        return -1;
    }
    if (ORVAUserGetValidUserList2(p3 + 1, pszMembers, pcbMembers, nullptr, pUserDb) != 0) {
        ORVA_LOG("ORVAUserGetValidUserList2() failed! orvaerr=0x%04X", OLIBCErrGet());
        return -1;
    }
    // Sized from the cleaned list: a member respelled as stored may be
    // longer than written.
    const std::string value = head + ":" + *pszMembers;
    if (OLIBCBdbSet(pName, szKey, static_cast<size_t>(cbKey), value.c_str(), value.size() + 1) != 0) {
        ORVA_LOG("OLIBCBdbSet() failed! orvaerr=0x%04X", OLIBCErrGet());
        return -1;
    }
    char szGidKey[GROUP_GID_KEY_SIZE];
    GroupIGidKey(gid, szGidKey);
    if (OLIBCBdbSet(pGid, szGidKey, sizeof(szGidKey), szKey, static_cast<size_t>(cbKey)) != 0) {
        ORVA_LOG("OLIBCBdbSet() failed! orvaerr=0x%04X", OLIBCErrGet());
        return -1;
    }
    return 0;
}

}  // namespace

int GroupDBGroupBuild(OLIBBDB *pName, OLIBBDB *pGid)
{
    ORVA_CHECK_ARG_QUIET(((void *)0) != pName && ((void *)0) != pGid, -1);
    FILE *fp = fopen(ORVA_GROUP_PATH, "re");
    if (fp == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return -1;
    }
    ORVAUSERDB *pUserDb = ORVAUserDBOpen();
    char *szLine = nullptr;
    size_t cbLine = 0;
    char *szMembers = nullptr;
    size_t cbMembers = 0;
    orva::ScopeExit done([&] {
        fclose(fp);
        ORVAUserDBClose(pUserDb);
        free(szLine);
        free(szMembers);
    });
    if (pUserDb == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return -1;
    }
    ssize_t cch = 0;
    while ((cch = getline(&szLine, &cbLine, fp)) >= 0) {
        if (szLine[0] == '#') {
            continue;
        }
        if (cch > 0 && szLine[cch - 1] == '\n') {
            szLine[--cch] = '\0';
        }
        // A line ended CR LF: the CR is the line end, not the last member's
        // (which, being no user, the cleaning would drop).
        if (cch > 0 && szLine[cch - 1] == '\r') {
            szLine[--cch] = '\0';
        }
        // A NUL inside the line ends it, as for every C reader of the file.
        if (StoreLine(szLine, pName, pGid, pUserDb, &szMembers, &cbMembers) < 0) {
            return -1;
        }
    }
    if (!feof(fp)) {
        ORVA_LOG("feof failed. errno=%d/%m", errno);
        ORVA_ERR_SET(ORVA_ERR_READ);
        return -1;
    }
    return 0;
}
