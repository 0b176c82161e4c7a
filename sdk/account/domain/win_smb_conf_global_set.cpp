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

// Samba's blank: all the C library calls white space, form feed and vertical
// tab too.
constexpr char kBlank[] = " \t\n\v\f\r";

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

// The name of the setting that starts at lines[i] and runs on to
// lines[end - 1]: Samba joins the lines without their "\", so the name too may
// run on. "" for a setting without "=".
std::string NameOf(const std::vector<std::string> &lines, size_t i, size_t end)
{
    std::string text;
    for (size_t j = i; j < end; j++) {
        std::string_view part = lines[j];
        if (j + 1 < end) {
            part = part.substr(0, part.rfind('\\'));
        }
        const size_t eq = part.find('=');
        text += part.substr(0, eq);
        if (eq != std::string_view::npos) {
            return SambaName(text);
        }
    }
    return "";
}

// Samba's reading of a header: the name runs from the "[" to the first "]",
// blanks and case aside, and "globals" is "global"; the rest of the line is
// passed over. 1 global, 0 another section, -1 a header not followed here: one
// without "]" (Samba refuses the file) or ending in "\" (Samba takes the next
// line, a header too, into it).
int HeaderKind(std::string_view line)
{
    const size_t b = line.find('[');
    const size_t e = line.find(']', b);
    if (e == std::string_view::npos || Continues(line)) {
        return -1;
    }
    const std::string name = SambaName(line.substr(b + 1, e - b - 1));
    return name == "global" || name == "globals" ? 1 : 0;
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
        // or a header, or with "\" or a blank, is no setting of that name
        // (Samba passes over every blank of kBlank before it looks at a
        // line's first character, so "\v[x]" is a header); a line break
        // would write a line of its own, a "\" at the end take in the line
        // after ours.
        const std::string_view key(rgszKeys[k]);
        ORVA_CHECK_ARG_QUIET(!key.empty() && strchr("[#;\\", key[0]) == nullptr && !isspace(key.front() & 0xFF) &&
                                 !isspace(key.back() & 0xFF) &&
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

    // Samba reads as global the lines above the first header and those of
    // every section it names global. A setting given a value takes the place
    // of its first line in the first "[global]" as the section reader finds
    // it, or stands right under that header; its other lines in the global
    // parts go, each with the lines it runs on over, and so do all lines of
    // a setting given none. A file without that header gets one at the top.
    const size_t kNone = static_cast<size_t>(-1);
    size_t iHeader = kNone;
    std::vector<int> rgkAt(lines.size(), -1);  // the setting written in place of the line
    std::vector<bool> rgfPlaced(names.size(), false);
    std::vector<bool> rgfDrop(lines.size(), false);
    bool fGlobal = true;
    bool fFirstGlobal = false;
    for (size_t i = 0, end; i < lines.size(); i = end) {
        const std::string &line = lines[i];
        end = i + 1;
        const size_t b = line.find_first_not_of(kBlank);
        if (b == std::string::npos || line[b] == '#' || line[b] == ';') {
            continue;
        }
        // A line starting with "\" is no setting to Samba, nor a blank line:
        // it may take in a comment or leave a header standing.
        if (line[b] == '\\') {
            ORVA_ERR_SET(ORVA_ERR_LINE_FORMAT);
            return -1;
        }
        if (line[b] == '[') {
            const int kind = HeaderKind(line);
            if (kind < 0) {
                ORVA_ERR_SET(ORVA_ERR_LINE_FORMAT);
                return -1;
            }
            fGlobal = kind == 1;
            fFirstGlobal = iHeader == kNone && OLIBCFileMatchSection(line.data(), line.size(), "global") == 1;
            iHeader = fFirstGlobal ? i : iHeader;
            continue;
        }
        while (end < lines.size() && Continues(lines[end - 1])) {
            end++;
        }
        const std::string name = NameOf(lines, i, end);
        int k = -1;
        for (size_t n = 0; fGlobal && n < names.size(); n++) {
            k = names[n] == name ? static_cast<int>(n) : k;
        }
        if (k < 0) {
            // Samba reads on in another file or elsewhere: what it takes
            // from there is not known here.
            if (name == "include" || (fGlobal && name == "configbackend")) {
                ORVA_ERR_SET(ORVA_ERR_LINE_FORMAT);
                return -1;
            }
            continue;
        }
        for (size_t j = i; j < end; j++) {
            rgfDrop[j] = true;
        }
        if (fFirstGlobal && rgszValues[k] != nullptr && !rgfPlaced[static_cast<size_t>(k)]) {
            rgkAt[i] = k;
            rgfDrop[i] = false;
            rgfPlaced[static_cast<size_t>(k)] = true;
        }
    }

    auto put = [&](std::string_view s) { return fwrite(s.data(), 1, s.size(), rw.fpOut) == s.size(); };
    auto putMissing = [&](bool fEnded) {
        bool fOk = true;
        for (size_t k = 0; fOk && k < names.size(); k++) {
            if (rgszValues[k] != nullptr && !rgfPlaced[k]) {
                fOk = (fEnded || put("\n")) && put(own[k]);
                fEnded = true;
            }
        }
        return fOk;
    };
    bool fOk = true;
    if (iHeader == kNone) {
        bool fAny = false;
        for (int k = 0; k < nKeys; k++) {
            fAny = fAny || rgszValues[k] != nullptr;
        }
        fOk = !fAny || (put("[global]\n") && putMissing(true));
    }
    for (size_t i = 0; fOk && i < lines.size(); i++) {
        const std::string &line = rgkAt[i] >= 0 ? own[static_cast<size_t>(rgkAt[i])] : lines[i];
        if (!rgfDrop[i]) {
            fOk = put(line);
        }
        if (fOk && i == iHeader) {
            fOk = putMissing(line.back() == '\n');
        }
    }
    if (!fOk) {
        ORVA_ERR_SET(errno == ENOSPC ? ORVA_ERR_NO_SPACE : ORVA_ERR_WRITE);
        return -1;
    }
    abort.Release();
    return OLIBCFileRewriteCommit(&rw) == 0 ? 1 : -1;
}
