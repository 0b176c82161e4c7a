// Parsers of the SMB client tools' answers.
#include <string.h>

#include "domain_internal.h"
#include "orva/errcheck.h"

namespace orva::domain {

namespace {

// Copies text into a buffer that must hold it with its NUL.
bool CopyFits(const std::string &text, char *szOut, size_t cbOut)
{
    if (text.size() >= cbOut) {
        return false;
    }
    memcpy(szOut, text.c_str(), text.size() + 1);
    return true;
}

}  // namespace

int AuthUserSplit(const std::string &line, char *szDomain, size_t cbDomain, char *szUser, size_t cbUser,
                  char *szPass, size_t cbPass)
{
    szDomain[0] = szUser[0] = szPass[0] = '\0';
    std::string rest = line;
    std::string domain;
    const size_t ibSlash = rest.find('\\');
    if (ibSlash != std::string::npos) {
        domain = rest.substr(0, ibSlash);
        rest.erase(0, ibSlash + 1);
    }
    std::string pass;
    const size_t ibPercent = rest.find('%');
    if (ibPercent != std::string::npos) {
        pass = rest.substr(ibPercent + 1);
        rest.resize(ibPercent);
    }
    int ret = 0;
    if (!CopyFits(domain, szDomain, cbDomain)) {
        ret = 1;
    } else if (!CopyFits(rest, szUser, cbUser)) {
        ret = 2;
    } else if (!CopyFits(pass, szPass, cbPass)) {
        ret = 3;
    }
    explicit_bzero(pass.data(), pass.size());
    if (ret != 0) {
        szDomain[0] = szUser[0] = szPass[0] = '\0';
    }
    return ret;
}

int WorkgroupFromAnswer(const std::string &answer, char *szOut, size_t cbOut)
{
    static const char kGroupLine[] = "#1c$ - #GROUP$";
    size_t ib = 0;
    while (ib < answer.size()) {
        size_t ibEnd = answer.find('\n', ib);
        ibEnd = ibEnd == std::string::npos ? answer.size() : ibEnd + 1;
        // A line longer than the reader's buffer arrives in pieces.
        const size_t cch = ibEnd - ib < 1023 ? ibEnd - ib : 1023;
        const std::string piece = answer.substr(ib, cch);
        ib += cch;
        // A NUL cuts the line short for the C readers: it names nothing.
        if (piece.find(kGroupLine) == std::string::npos || piece.find('\0') != std::string::npos) {
            continue;
        }
        std::string name = piece.substr(1);
        name.resize(strcspn(name.c_str(), " \t\n"));
        if (name == "INet~Services") {
            continue;
        }
        snprintf(szOut, cbOut, "%s", name.c_str());
        return 1;
    }
    return 0;
}

int SidFromAnswer(const std::string &answer, char *szSID, size_t cbSID)
{
    size_t ib = 0;
    while (ib < answer.size()) {
        size_t ibEnd = answer.find('\n', ib);
        std::string line = answer.substr(ib, ibEnd == std::string::npos ? std::string::npos : ibEnd - ib);
        ib = ibEnd == std::string::npos ? answer.size() : ibEnd + 1;
        const size_t ibColon = line.find(':');
        if (line.compare(0, 3, "SID") != 0 || ibColon == std::string::npos) {
            continue;
        }
        // The SID follows the colon and one blank; a line that ends before
        // it (or right after the blank), or that a NUL cuts short, holds none.
        if (ibColon + 2 >= line.size() || line.find('\0') != std::string::npos) {
            continue;
        }
        const std::string sid = line.substr(ibColon + 2);
        if (sid.size() >= cbSID) {
            ORVA_ERR_SET(ORVA_ERR_NO_SPACE);
            return -1;
        }
        memcpy(szSID, sid.c_str(), sid.size() + 1);
        return 1;
    }
    ORVA_ERR_SET(ORVA_ERR_WIN_NO_SID);
    return -1;
}

int NameFromSidAnswer(const std::string &answer, char *szName, size_t cbName)
{
    const std::string line = FirstLine(answer, 1023);
    if (line.empty() || line.find('\0') != std::string::npos) {
        return -1;
    }
    const size_t ibBlank = line.find_last_of(' ');
    snprintf(szName, cbName, "%s", line.substr(0, ibBlank).c_str());
    return 0;
}

}  // namespace orva::domain
