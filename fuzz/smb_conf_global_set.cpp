// Settings of smb.conf's [global] set or removed in place, over files as
// they may stand: the file afterwards is the file before with some of its
// lines taken out and at most the one line written ("\t<key>=<value>"), and
// the same call again changes nothing.
// Input: a selector byte (bit 0: remove the key), a key and a value (each up
// to a line feed), then the file.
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

// Whether the lines of after, but the one at iSkip, stand in before in the
// same order (a line may have gained its line end).
bool Kept(const std::vector<std::string> &after, size_t iSkip, const std::vector<std::string> &before)
{
    size_t j = 0;
    for (size_t i = 0; i < after.size(); i++) {
        if (i == iSkip) {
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
        if (after != text) {
            abort();
        }
        return 0;
    }
    // Every line left is one of the file's, in its order; the key's own
    // line (when set) is the only other.
    const std::string own = "\t" + key + "=" + value + "\n";
    const std::vector<std::string> before = LinesOf(text);
    const std::vector<std::string> lines = LinesOf(after);
    bool fKept = Kept(lines, lines.size(), before);
    for (size_t i = 0; !fRemove && !fKept && i < lines.size(); i++) {
        fKept = lines[i] == own && Kept(lines, i, before);
    }
    if (!fKept) {
        abort();
    }
    if (ORVAWinSmbConfGlobalSet(&szKey, &szValue, 1) != 1 || orvafuzz::ReadWhole(ORVA_SMB_CONF) != after) {
        abort();
    }
    return 0;
}
