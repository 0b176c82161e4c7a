// Settings of smb.conf's [global] set or removed wherever Samba reads them as
// global, over files as they may stand: the file afterwards is the file
// before with some of its lines taken out and at most the key's line
// ("\t<key>=<value>") written, with a "[global]" header above it at the top
// when the file had none; Samba then reads the key as the call meant, and
// the same call again changes nothing. A call that fails leaves the file.
// Input: a selector byte (bit 0: remove the key), a key and a value (each up
// to a line feed), then the file.
#include <ctype.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "orva/domain.h"
#include "orva/wins.h"

namespace {

std::vector<std::string> LinesOf(const std::string &text)
{
    std::vector<std::string> lines;
    for (size_t pos = 0, end; pos < text.size(); pos = end) {
        end = std::min(text.find('\n', pos), text.size() - 1) + 1;
        lines.push_back(text.substr(pos, end - pos));
    }
    return lines;
}

// Whether the lines of after, but those marked in fSkip, stand in before in
// the same order (a line may have gained its line end).
bool Kept(const std::vector<std::string> &after, const std::vector<bool> &fSkip, const std::vector<std::string> &before)
{
    size_t j = 0;
    for (size_t i = 0; i < after.size(); i++) {
        if (fSkip[i]) {
            continue;
        }
        while (j < before.size() && before[j] != after[i] && before[j] + "\n" != after[i]) {
            j++;
        }
        if (j == before.size()) {
            return false;
        }
        j++;
    }
    return true;
}

std::string Squeezed(const std::string &s)
{
    std::string out;
    for (char c : s) {
        if (!isspace(static_cast<unsigned char>(c))) {
            out += static_cast<char>(tolower(static_cast<unsigned char>(c)));
        }
    }
    return out;
}

std::string Trimmed(const std::string &s)
{
    size_t b = 0;
    size_t e = s.size();
    while (b < e && isspace(static_cast<unsigned char>(s[b]))) {
        b++;
    }
    while (e > b && isspace(static_cast<unsigned char>(s[e - 1]))) {
        e--;
    }
    return s.substr(b, e - b);
}

bool GoesOn(const std::string &line)
{
    const std::string t = Trimmed(line);
    return !t.empty() && t.back() == '\\';
}

// The key as Samba reads the global part of text, in the order it reads:
// blanks those of isspace, lines joined over a "\" at their end, "#" and ";"
// lines passed over; the lines above the first header global, and those
// under a header whose name (up to the first "]", case and blanks aside) is
// "global" or "globals"; of a setting met twice the last counts. fHandled false where the writer must
// have refused: a line starting with "\", a header without "]" or going on,
// an "include" or a global "config backend" other than the key's own.
struct SambaRead {
    bool fHandled = true;
    bool fFound = false;
    std::string value;
};

SambaRead ReadGlobal(const std::string &text, const std::string &key)
{
    SambaRead read;
    const std::string want = Squeezed(key);
    const std::vector<std::string> lines = LinesOf(text);
    bool fGlobal = true;
    for (size_t i = 0; i < lines.size(); i++) {
        std::string line = lines[i];
        const size_t b = line.find_first_not_of(" \t\n\v\f\r");
        if (b == std::string::npos || line[b] == '#' || line[b] == ';') {
            continue;
        }
        read.fHandled = read.fHandled && line[b] != '\\';
        if (line[b] == '[') {
            const size_t e = line.find(']');
            read.fHandled = read.fHandled && e != std::string::npos && !GoesOn(line);
            const std::string name = e == std::string::npos ? "" : Squeezed(line.substr(b + 1, e - b - 1));
            fGlobal = name == "global" || name == "globals";
            continue;
        }
        while (GoesOn(line) && i + 1 < lines.size()) {
            line.erase(line.rfind('\\'));
            line += lines[++i];
        }
        const size_t eq = line.find('=');
        if (eq == std::string::npos) {
            continue;
        }
        const std::string name = Squeezed(line.substr(0, eq));
        if (fGlobal && name == want) {
            read.fFound = true;
            read.value = Trimmed(line.substr(eq + 1));
        } else if (name == "include" || (fGlobal && name == "configbackend")) {
            read.fHandled = false;
        }
    }
    return read;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    orvafuzz::RequireRoot();
    mkdir("/usr/orva", 0755);
    mkdir("/usr/orva/etc", 0755);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    orvafuzz::Input in(pData, cb);
    const bool fRemove = (in.Byte() & 1) != 0;
    const std::string key = in.Text();
    const std::string value = in.Text();
    const std::string text = in.Rest();
    orvafuzz::WriteWhole(ORVA_SMB_CONF, text.data(), text.size());
    const char *szKey = key.c_str();
    const char *szValue = fRemove ? nullptr : value.c_str();
    const int ret = ORVAWinSmbConfGlobalSet(&szKey, &szValue, 1);
    const std::string after = orvafuzz::ReadWhole(ORVA_SMB_CONF);
    if (ret != 1) {
        if (ret != -1 || after != text) {
            abort();
        }
        return 0;
    }
    // Every line left is one of the file's, in its order; the key's own
    // line (when set) and a "[global]" at the top are the only others.
    const std::string own = "\t" + key + "=" + value + "\n";
    const std::vector<std::string> before = LinesOf(text);
    const std::vector<std::string> lines = LinesOf(after);
    bool fKept = Kept(lines, std::vector<bool>(lines.size(), false), before);
    for (size_t i = 0; !fRemove && !fKept && i < lines.size(); i++) {
        if (lines[i] == own) {
            std::vector<bool> fSkip(lines.size(), false);
            fSkip[i] = true;
            fSkip[0] = fSkip[0] || (i == 1 && lines[0] == "[global]\n");
            fKept = Kept(lines, fSkip, before);
        }
    }
    const SambaRead read = ReadGlobal(after, key);
    if (!fKept || !read.fHandled || read.fFound != !fRemove || (!fRemove && read.value != Trimmed(value))) {
        abort();
    }
    if (ORVAWinSmbConfGlobalSet(&szKey, &szValue, 1) != 1 || orvafuzz::ReadWhole(ORVA_SMB_CONF) != after) {
        abort();
    }
    return 0;
}
