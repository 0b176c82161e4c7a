// The Samba password file's filter of system accounts over any file.
// Input: the file. The step succeeds, and what it leaves is the input's
// lines in their order with some left out, mode 0600.
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "novator/steps.h"
#include "novator/updt.h"

namespace {

const char kSmbPasswd[] = "/usr/orva/etc/private/smbpasswd";

std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        const size_t next = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(text.substr(at, next - at));
        at = next;
    }
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    orvafuzz::RequireRoot();
    orvafuzz::MakePrivateSettingsDir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    orvafuzz::WriteWhole(kSmbPasswd, pData, cb);
    const std::string input(reinterpret_cast<const char *>(pData), cb);
    if (UpdateSmbpasswdRemoveSystemUsers() != 0) {
        abort();
    }
    std::ifstream f(kSmbPasswd, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    const std::vector<std::string> in = Lines(input);
    const std::vector<std::string> out = Lines(ss.str());
    size_t i = 0;
    for (const std::string &line : out) {
        while (i < in.size() && in[i] != line) {
            i++;
        }
        if (i == in.size()) {
            abort();  // a line that was not in the input, or out of order
        }
        i++;
    }
    struct stat st;
    if (stat(kSmbPasswd, &st) != 0 || (st.st_mode & 07777) != 0600) {
        abort();
    }
    return 0;
}
