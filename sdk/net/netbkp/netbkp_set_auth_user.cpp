#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <syslog.h>

#include <string>
#include <string_view>
#include <vector>

#include "netbkp_internal.h"
#include "orva/file.h"
#include "orva/string.h"

namespace {

// The position of a name in the list, ignoring case, or -1.
int Find(const std::vector<std::string> &vList, const char *szName)
{
    if (szName == nullptr) {
        return -1;
    }
    for (size_t i = 0; i < vList.size(); i++) {
        if (strcasecmp(vList[i].c_str(), szName) == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Drops other entries of the name at position keep (one entry per account).
void DropDuplicates(std::vector<std::string> &vList, size_t keep)
{
    std::string name = vList[keep];
    for (size_t i = vList.size(); i-- > 0;) {
        if (i != keep && strcasecmp(vList[i].c_str(), name.c_str()) == 0) {
            vList.erase(vList.begin() + static_cast<long>(i));
            if (i < keep) {
                keep--;
            }
        }
    }
}

// 1 when the file's first account line stands in the global part, before
// the first module's header; 0 when it stands in a module (that module's
// own list, which the network backup's accounts must not join) or there is
// none; -1 on a read failure.
int FirstAuthLineIsGlobal()
{
    FILE *fp = fopen(ORVA_NETBKP_CONF, "re");
    if (fp == nullptr) {
        return errno == ENOENT ? 0 : -1;
    }
    char *szRead = nullptr;
    size_t cbRead = 0;
    int ret = 0;
    while (getline(&szRead, &cbRead, fp) >= 0) {
        const std::string_view line(szRead);
        const size_t first = line.find_first_not_of(" \t");
        if (first != std::string_view::npos && line[first] == '[') {
            break;
        }
        if (line.substr(0, strlen(NETBKP_AUTH_KEY)) == NETBKP_AUTH_KEY) {
            ret = 1;
            break;
        }
    }
    if (ferror(fp)) {
        ret = -1;
    }
    free(szRead);
    fclose(fp);
    return ret;
}

}  // namespace

int NetBackupSetAuthUser(const char *szOldName, const char *szNewName, int action)
{
    if ((action == ORVA_NETBKP_ADD && szNewName == nullptr) ||
        (action == ORVA_NETBKP_CHANGE && (szOldName == nullptr || szNewName == nullptr)) ||
        (action == ORVA_NETBKP_REMOVE && szOldName == nullptr) ||
        (action != ORVA_NETBKP_ADD && action != ORVA_NETBKP_CHANGE && action != ORVA_NETBKP_REMOVE)) {
        syslog(LOG_ERR, "%s %s(%d) : bad parameters", ORVA_SRC, __func__, __LINE__);
        return -1;
    }
    char szLine[NETBKP_AUTH_LINE_MAX + 1] = {0};
    int ret = OLIBCFileGetLine(ORVA_NETBKP_CONF, NETBKP_AUTH_KEY, szLine, sizeof(szLine), OLIB_FILE_MATCH_START);
    if (ret > 0) {
        ret = FirstAuthLineIsGlobal();
    }
    if (ret < 0) {
        syslog(LOG_ERR, "%s %s(%d): OLIBCFileGetLine(szStrFile=[%s], szKey=[auth users]) failed", ORVA_SRC, __func__,
               __LINE__, ORVA_NETBKP_CONF);
        return -1;
    }
    if (ret == 0) {
        if (action == ORVA_NETBKP_REMOVE) {
            return 0;
        }
        char szNew[NETBKP_AUTH_LINE_MAX + 1];
        if (snprintf(szNew, sizeof(szNew), "auth users = %s", szNewName) >= static_cast<int>(sizeof(szNew))) {
            syslog(LOG_ERR, "%s %s(%d): account line too long", ORVA_SRC, __func__, __LINE__);
            return -1;
        }
        // No pattern: before the first line, in the global part.
        if (OLIBCFileAddLine(ORVA_NETBKP_CONF, nullptr, szNew, 0) < 1) {
            syslog(LOG_ERR, "%s %s(%d): OLIBCFileAddLine(szStrFile=[%s], szLine=[%s]) failed", ORVA_SRC, __func__,
                   __LINE__, ORVA_NETBKP_CONF, szNew);
            return -1;
        }
        return 0;
    }

    char szValue[NETBKP_AUTH_LINE_MAX + 1] = {0};
    char *pEq = strchr(szLine, '=');
    if (OLIBCStrTrimSpace(pEq + 1, szValue) < 0) {
        syslog(LOG_ERR, "%s %s(%d): OLIBCStrTrimSpace(szInputStr=[%s]) failed", ORVA_SRC, __func__, __LINE__, pEq + 1);
        return -1;
    }
    std::vector<std::string> vList;
    std::string_view rest(szValue);
    while (true) {
        size_t comma = rest.find(',');
        std::string_view item = rest.substr(0, comma);
        while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) {
            item.remove_prefix(1);
        }
        while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) {
            item.remove_suffix(1);
        }
        // The refuse-everyone rule stands only for an empty list.
        if (!item.empty() && item != NETBKP_DENY_ALL) {
            vList.emplace_back(item);
        }
        if (comma == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(comma + 1);
    }

    int iOld = action == ORVA_NETBKP_ADD ? -1 : Find(vList, szOldName);
    int iNew = action == ORVA_NETBKP_REMOVE ? -1 : Find(vList, szNewName);
    if (action == ORVA_NETBKP_CHANGE) {
        if (iOld < 0) {
            if (iNew < 0) {
                vList.emplace_back(szNewName);
            }
        } else {
            vList[static_cast<size_t>(iOld)] = szNewName;
            DropDuplicates(vList, static_cast<size_t>(iOld));
        }
    } else if (action == ORVA_NETBKP_ADD) {
        if (iNew < 0) {
            vList.emplace_back(szNewName);
        }
    } else if (iOld < 0) {
        syslog(LOG_ERR, "%s %s(%d): OLIBCSzListRemove() failed!! szOldName=%s", ORVA_SRC, __func__, __LINE__,
               szOldName);
    } else {
        vList.erase(vList.begin() + iOld);
    }

    std::string line = "auth users = ";
    if (vList.empty()) {
        // An empty list would open the module to everyone.
        line += NETBKP_DENY_ALL;
    }
    for (size_t i = 0; i < vList.size(); i++) {
        line += (i == 0 ? "" : ",") + vList[i];
    }
    // A listed name leaves the file alone only when its line is the one
    // written here: the list was read through a trim of carriage returns and
    // quotes that the daemon's own reading need not share.
    if (action == ORVA_NETBKP_ADD && iNew >= 0 && line == szLine) {
        return 0;
    }
    if (line.size() > NETBKP_AUTH_LINE_MAX) {
        syslog(LOG_ERR, "%s %s(%d): account line too long", ORVA_SRC, __func__, __LINE__);
        return -1;
    }
    if (OLIBCFileSetLine(ORVA_NETBKP_CONF, NETBKP_AUTH_KEY, line.c_str(), OLIB_FILE_MATCH_START) != 1) {
        syslog(LOG_ERR, "%s %s(%d): OLIBCFileSetLine(szFile=[%s], szKey=[auth users]) failed", ORVA_SRC, __func__,
               __LINE__, ORVA_NETBKP_CONF);
        return -1;
    }
    return 0;
}
