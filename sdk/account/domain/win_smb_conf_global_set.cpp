#include <ctype.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <string_view>
#include <vector>

#include "orva/domain.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/wins.h"

namespace {

// Samba's reading of smb.conf: a setting whose line ends in "\" (blanks
// after it aside) goes on over the next line, whatever that holds; lines
// whose first character past blanks is '#' or ';' are comments, '[' a
// header; names match without case or blanks. The section reader knows
// nothing of this (a value ending in "\" is a value in other settings
// files), so [global] is not written back whole: only the lines of the
// settings given change, and every other line stays as Samba read it.
bool Continues(std::string_view line)
{
    size_t e = line.size();
    while (e > 0 && isspace(static_cast<unsigned char>(line[e - 1]))) {
        e--;
    }
    return e > 0 && line[e - 1] == '\\';
}

std::string SambaName(std::string_view name)
{
    std::string out;
    for (char c : name) {
        if (!isspace(static_cast<unsigned char>(c))) {
            out += static_cast<char>(tolower(static_cast<unsigned char>(c)));
        }
    }
    return out;
}

// The index of the setting a line names, or -1.
int KeyOf(std::string_view line, const std::vector<std::string> &names)
{
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
        return -1;
    }
    const std::string name = SambaName(line.substr(0, eq));
    for (size_t k = 0; k < names.size(); k++) {
        if (names[k] == name) {
            return static_cast<int>(k);
        }
    }
    return -1;
}

}  // namespace

extern "C" int ORVAWinSmbConfGlobalSet(const char *const *rgszKeys, const char *const *rgszValues, int nKeys)
{
    ORVA_CHECK_ARG_QUIET(rgszKeys != nullptr && rgszValues != nullptr && nKeys > 0, -1);
    std::vector<std::string> names;
    std::vector<std::string> own;
    for (int k = 0; k < nKeys; k++) {
        ORVA_CHECK_ARG_QUIET(rgszKeys[k] != nullptr, -1);
        const char *szValue = rgszValues[k] != nullptr ? rgszValues[k] : "";
        own.push_back(std::string("\t") + rgszKeys[k] + "=" + szValue + "\n");
        // Our line must read back as the key's: a key starting as a comment
        // or a header, or with a blank, is no setting of that name; a line
        // break would write a line of its own, a "\" at the end take in the
        // line after ours.
        const std::string_view key(rgszKeys[k]);
        ORVA_CHECK_ARG_QUIET(!key.empty() && strchr("[#; \t", key[0]) == nullptr && !isspace(key.back() & 0xFF) &&
                                 key.find_first_of("=\r\n") == std::string_view::npos &&
                                 strpbrk(szValue, "\r\n") == nullptr && !Continues(own.back()),
                             -1);
        names.push_back(SambaName(rgszKeys[k]));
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

    // A setting given a value takes the place of its first line in the
    // first [global], or stands right under that header; its other lines
    // in [global] sections go, each with the lines it runs on over, and so
    // do all lines of a setting given none.
    const size_t kNone = static_cast<size_t>(-1);
    size_t iHeader = kNone;
    std::vector<int> rgkAt(lines.size(), -1);  // the setting written in place of the line
    std::vector<bool> rgfPlaced(names.size(), false);
    std::vector<bool> rgfDrop(lines.size(), false);
    bool fGlobal = false;
    bool fFirstGlobal = false;
    bool fRunsOn = false;  // the line before goes on over this one
    bool fOwn = false;     // ... and is a line of a setting given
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
        const int k = fGlobal ? KeyOf(line, names) : -1;
        if (k < 0) {
            continue;
        }
        fOwn = true;
        if (fFirstGlobal && rgszValues[k] != nullptr && !rgfPlaced[static_cast<size_t>(k)]) {
            rgkAt[i] = k;
            rgfPlaced[static_cast<size_t>(k)] = true;
        } else {
            rgfDrop[i] = true;
        }
    }
    if (iHeader == kNone) {
        return 0;
    }

    auto put = [&](std::string_view s) { return fwrite(s.data(), 1, s.size(), rw.fpOut) == s.size(); };
    bool fOk = true;
    for (size_t i = 0; fOk && i < lines.size(); i++) {
        const std::string &line = rgkAt[i] >= 0 ? own[static_cast<size_t>(rgkAt[i])] : lines[i];
        if (!rgfDrop[i]) {
            fOk = put(line);
        }
        bool fEnded = line.back() == '\n';
        for (size_t k = 0; fOk && i == iHeader && k < names.size(); k++) {
            if (rgszValues[k] != nullptr && !rgfPlaced[k]) {
                fOk = (fEnded || put("\n")) && put(own[k]);
                fEnded = true;
            }
        }
    }
    if (!fOk) {
        ORVA_ERR_SET(errno == ENOSPC ? ORVA_ERR_NO_SPACE : ORVA_ERR_WRITE);
        return -1;
    }
    abort.Release();
    return OLIBCFileRewriteCommit(&rw) == 0 ? 1 : -1;
}
