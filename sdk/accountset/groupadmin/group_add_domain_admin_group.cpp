#include <ctype.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <string_view>
#include <vector>

#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/hash.h"
#include "orva/lock.h"
#include "orva/share.h"
#include "groupadmin_internal.h"

namespace {

// Samba's reading of smb.conf: a setting whose line ends in "\" (blanks
// after it aside) goes on over the next line, whatever that holds; lines
// whose first character past blanks is '#' or ';' are comments, '[' a
// header. The section reader knows nothing of this (a value ending in "\"
// is a value in other settings files), so [global] is not written back
// whole: the step changes only the lines of "admin users", and every other
// line stays as Samba read it.
bool Continues(std::string_view line)
{
    size_t e = line.size();
    while (e > 0 && isspace(static_cast<unsigned char>(line[e - 1]))) {
        e--;
    }
    return e > 0 && line[e - 1] == '\\';
}

// Whether a setting's line names "admin users" as Samba matches names
// (case and blanks aside).
bool IsAdminUsers(std::string_view line)
{
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
        return false;
    }
    std::string name;
    for (char c : line.substr(0, eq)) {
        if (!isspace(static_cast<unsigned char>(c))) {
            name += static_cast<char>(tolower(static_cast<unsigned char>(c)));
        }
    }
    return name == "adminusers";
}

// Writes "\tadmin users=<value>" in place of the first "admin users" setting
// of the first [global] section, or right under its header when it has
// none; the other "admin users" settings of [global] sections go, each with
// the lines it runs on over. 0, or -1 with the error recorded.
int SetAdminUsersLine(const char *szValue)
{
    // A line break would write a line of its own, a "\" at the end take in
    // the line after ours.
    const std::string own = std::string("\tadmin users=") + szValue + "\n";
    if (strpbrk(szValue, "\r\n") != nullptr || Continues(own)) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    FILE *fpIn = fopen(ORVA_SMB_CONF, "re");
    if (fpIn == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return -1;
    }
    OLIBFILEREWRITE rw;
    if (OLIBCFileRewriteBegin(&rw, ORVA_SMB_CONF, fpIn) != 0) {
        return -1;
    }
    orva::ScopeExit abort([&] { OLIBCFileRewriteAbort(&rw); });
    std::vector<std::string> lines;
    char *pLine = nullptr;
    size_t cbLine = 0;
    ssize_t cch;
    while ((cch = getline(&pLine, &cbLine, rw.fpIn)) > 0) {
        lines.emplace_back(pLine, static_cast<size_t>(cch));
    }
    free(pLine);
    if (ferror(rw.fpIn)) {
        ORVA_ERR_SET(ORVA_ERR_READ);
        return -1;
    }

    const size_t kNone = static_cast<size_t>(-1);
    size_t iHeader = kNone;
    size_t iReplace = kNone;
    std::vector<bool> rgfDrop(lines.size(), false);
    bool fGlobal = false;
    bool fFirstGlobal = false;
    bool fRunsOn = false;  // the line before goes on over this one
    bool fOwn = false;     // ... and is a line of "admin users"
    for (size_t i = 0; i < lines.size(); i++) {
        const std::string &line = lines[i];
        if (fRunsOn) {
            rgfDrop[i] = fOwn;
            fRunsOn = Continues(line);
            continue;
        }
        fOwn = false;
        const size_t b = line.find_first_not_of(" \t\r\n");
        if (b == std::string::npos || line[b] == '#' || line[b] == ';') {
            continue;
        }
        if (line[b] == '[') {
            fGlobal = OLIBCFileMatchSection(line.data(), line.size(), "global") == 1;
            fFirstGlobal = fGlobal && iHeader == kNone;
            iHeader = fFirstGlobal ? i : iHeader;
            continue;
        }
        fRunsOn = Continues(line);
        if (fGlobal && IsAdminUsers(line)) {
            fOwn = true;
            if (fFirstGlobal && iReplace == kNone) {
                iReplace = i;
            } else {
                rgfDrop[i] = true;
            }
        }
    }
    if (iHeader == kNone) {
        ORVA_ERR_SET(ORVA_ERR_NOT_FOUND);
        return -1;
    }

    auto put = [&](std::string_view s) { return fwrite(s.data(), 1, s.size(), rw.fpOut) == s.size(); };
    bool fOk = true;
    for (size_t i = 0; fOk && i < lines.size(); i++) {
        const std::string &line = i == iReplace ? own : lines[i];
        if (!rgfDrop[i]) {
            fOk = put(line);
        }
        if (fOk && i == iHeader && iReplace == kNone) {
            fOk = (line.back() == '\n' || put("\n")) && put(own);
        }
    }
    if (!fOk) {
        ORVA_ERR_SET(errno == ENOSPC ? ORVA_ERR_NO_SPACE : ORVA_ERR_WRITE);
        return -1;
    }
    abort.Release();
    return OLIBCFileRewriteCommit(&rw);
}

int AddDomainAdminGroupLocked(OLIBSZHASH **ppshGlobal)
{
    if (OLIBCFileGetSection(ORVA_SMB_CONF, "global", ppshGlobal) < 1) {
        ORVA_LOG("OLIBCFileGetSection(%s, %s) fail (%m)[0x%04X %s:%d]", ORVA_SMB_CONF, "global", OLIBCErrGet(),
                 OLIBCErrGetFile(), OLIBCErrGetLine());
        return -1;
    }
    const char *szSecurity = OLIBCSzHashGetValue(*ppshGlobal, "security");
    if (szSecurity == nullptr) {
        ORVA_LOG("OLIBCSzHashGetValue(security) fail[0x%04X %s:%d]", OLIBCErrGet(), OLIBCErrGetFile(),
                 OLIBCErrGetLine());
        return -1;
    }
    char szValue[1030] = "";
    if (strcmp(szSecurity, "ads") == 0 || strcmp(szSecurity, "domain") == 0) {
        const char *szWorkgroup = OLIBCSzHashGetValue(*ppshGlobal, "workgroup");
        if (szWorkgroup == nullptr) {
            ORVA_LOG("OLIBCSzHashGetValue(workgroup) fail[0x%04X %s:%d]", OLIBCErrGet(), OLIBCErrGetFile(),
                     OLIBCErrGetLine());
            return -1;
        }
        if (ORVAGroupGetDefaultDomainAdminGroup(szWorkgroup, szValue, sizeof(szValue)) != 0) {
            ORVA_LOG("ORVAGroupGetDefaultDomainAdminGroup fail[0x%04X %s:%d]", OLIBCErrGet(), OLIBCErrGetFile(),
                     OLIBCErrGetLine());
            return -1;
        }
    }
    if (SetAdminUsersLine(szValue) != 0) {
        ORVA_LOG("Fail to OLIBCFileSetSection(%s, %s) for adding 'admin users'[0x%04X %s:%d]", ORVA_SMB_CONF,
                 "global", OLIBCErrGet(), OLIBCErrGetFile(), OLIBCErrGetLine());
        return -1;
    }
    return 0;
}

}  // namespace

extern "C" int ORVAGroupAddDomainAdminGroup(void)
{
    OLIBSZHASH *pshGlobal = OLIBCSzHashAlloc(1024);
    if (pshGlobal == nullptr) {
        ORVA_LOG("Failed to alloc hash, (%m)[0x%04X %s:%d]", OLIBCErrGet(), OLIBCErrGetFile(), OLIBCErrGetLine());
        return -1;
    }
    orva::ScopeExit freeHash([&] { OLIBCSzHashFree(pshGlobal); });
    // Share writers dump smb.conf under lock_smb: a write between our read
    // and our write would be lost.
    if (OLIBCFileLock(ORVA_LOCK_SMB | ORVA_LOCK_EX | ORVA_LOCK_NB, 10) != 0) {
        return -1;
    }
    int result = AddDomainAdminGroupLocked(&pshGlobal);
    if (OLIBCFileUnlock(ORVA_LOCK_SMB) != 0) {
        result = -1;
    }
    return result;
}
