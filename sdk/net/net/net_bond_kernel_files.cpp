// Readers of the bonding driver's files: the slaves list, the mode line and
// the 802.3ad status.
#include <stdlib.h>
#include <syslog.h>

#include "net_internal.h"
#include "orva/errcheck.h"

namespace {

// The first line without its line feed; false at once for an empty file.
bool FirstLine(FILE *fp, std::string *pLine)
{
    char *pBuf = nullptr;
    size_t cbBuf = 0;
    const ssize_t cb = getline(&pBuf, &cbBuf, fp);
    if (cb > 0) {
        pLine->assign(pBuf, static_cast<size_t>(cb));
    }
    free(pBuf);
    if (cb <= 0) {
        return false;
    }
    if (pLine->back() == '\n') {
        pLine->pop_back();
    }
    return true;
}

struct ModeLine {
    const char *szPrefix;
    int mode;
};
constexpr ModeLine kModes[] = {
    {"802.3ad 4", ORVA_LINKAGGR_8023AD},
    {"balance-alb 6", ORVA_LINKAGGR_BALANCE_ALB},
    {"active-backup 1", ORVA_LINKAGGR_ACTIVE_BACKUP},
};

}  // namespace

int orva::NetBondSlavesRead(FILE *fp, OLIBSZLIST **ppslSlaves)
{
    std::string line;
    if (!FirstLine(fp, &line)) {
        ORVA_ERR_SET(ORVA_ERR_READ);
        return -1;
    }
    int nCount = 0;
    size_t i = 0;
    while (i < line.size()) {
        i = line.find_first_not_of(" \t\n", i);
        if (i == std::string::npos) {
            break;
        }
        size_t j = line.find_first_of(" \t\n", i);
        if (j == std::string::npos) {
            j = line.size();
        }
        const std::string word = line.substr(i, j - i);
        // A NUL would cut the word short into another name.
        if (word.find('\0') != std::string::npos) {
            ORVA_ERR_SET(ORVA_ERR_READ);
            return -1;
        }
        if (OLIBCSzListPush(ppslSlaves, word.c_str()) < 0) {
            return -1;
        }
        nCount++;
        i = j;
    }
    return nCount;
}

int orva::NetBondModeRead(FILE *fp)
{
    std::string line;
    if (!FirstLine(fp, &line)) {
        ORVA_ERR_SET(ORVA_ERR_READ);
        return -1;
    }
    for (const ModeLine &m : kModes) {
        if (line.compare(0, strlen(m.szPrefix), m.szPrefix) == 0) {
            return m.mode;
        }
    }
    ORVA_LOG("Non-supported bonding mode [%s]", line.c_str());
    return ORVA_LINKAGGR_NONE;
}

int orva::NetBondPartnerRead(FILE *fp)
{
    static const char kPrefix[] = "\tPartner Mac Address: ";
    char *pBuf = nullptr;
    size_t cbBuf = 0;
    int fPartner = 0;
    ssize_t cb;
    while ((cb = getline(&pBuf, &cbBuf, fp)) > 0) {
        std::string_view line(pBuf, static_cast<size_t>(cb));
        if (line.compare(0, sizeof(kPrefix) - 1, kPrefix) != 0) {
            continue;
        }
        // Only the line feed is cut: a last line without one keeps its
        // last character.
        if (line.back() == '\n') {
            line.remove_suffix(1);
        }
        line.remove_prefix(sizeof(kPrefix) - 1);
        const size_t i = line.find_first_not_of(" \t\n");
        line = i == std::string_view::npos ? std::string_view() : line.substr(i);
        fPartner = !line.empty() && line != "00:00:00:00:00:00" ? 1 : 0;
        break;
    }
    free(pBuf);
    return fPartner;
}
