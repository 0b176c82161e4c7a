// The two rsync secrets steps over "/etc/rsyncd.secrets" as it may stand.
// Input: a selector byte (which step), then the file. A step that fails
// leaves the file as it was and no temporary beside it. The whole-file step
// writes only "<auth>|<secret>" lines of the input, each secret kept or
// replaced by the Base64 of itself and (unless its length is a multiple of
// three) its NUL; the first-line step keeps
// everything after the first line byte for byte, and the first line up to
// its secret.
#include <dirent.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "novator/lib/secrets/secrets_internal.h"
#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/encoding.h"

namespace {

const char kFile[] = "/etc/rsyncd.secrets";

std::string Contents()
{
    return orvafuzz::ReadWhole(kFile);
}

std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t eol = text.find('\n', pos);
        lines.push_back(text.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos));
        pos = eol == std::string::npos ? text.size() : eol + 1;
    }
    return lines;
}

bool TemporaryLeft()
{
    DIR *pDir = opendir("/etc");
    bool fLeft = false;
    while (pDir != nullptr && !fLeft) {
        const struct dirent *e = readdir(pDir);
        if (e == nullptr) {
            break;
        }
        fLeft = strncmp(e->d_name, "rsyncd.secrets", 14) == 0 && e->d_name[14] != '\0';
    }
    if (pDir != nullptr) {
        closedir(pDir);
    }
    return fLeft;
}

// Whether line holds "auth|secret", or "auth|" and the secret that the
// Base64 text encodes.
bool WrittenFrom(const std::string &line, const std::string &auth, const std::string &stored)
{
    const std::string text = orvafuzz::CText(line);
    if (text.find(auth + "|" + stored) != std::string::npos) {
        return true;
    }
    std::string decoded(stored.size(), '\0');
    size_t cb = decoded.size();
    if (ORVAEncodingBase64Decode(stored.data(), stored.size(), decoded.data(), &cb) != 1) {
        return false;
    }
    // The NUL goes along unless the secret fills its last group of three.
    decoded.resize(cb > 0 && decoded[cb - 1] == '\0' && (cb - 1) % 3 != 0 ? cb - 1 : cb);
    return text.find(auth + "|" + decoded) != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    orvafuzz::RequireRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    orvafuzz::Input in(pData, cb);
    const bool fWhole = (in.Byte() & 1) == 0;
    const std::string before = in.Rest();
    orvafuzz::WriteWhole(kFile, before.data(), before.size());
    const int ret = fWhole ? UpdateRsyncdSecrets() : UpdateRsyncSecrets();
    const std::string after = Contents();
    if (TemporaryLeft()) {
        abort();  // a temporary beside the file
    }
    if (ret != 0) {
        if (after != before) {
            abort();  // a failed step changed the file
        }
        return 0;
    }
    if (!fWhole) {
        const size_t eolBefore = before.find('\n');
        const size_t eolAfter = after.find('\n');
        const size_t bar = before.find('|', before.find(':'));
        if (eolBefore == std::string::npos || eolAfter == std::string::npos ||
            before.substr(eolBefore) != after.substr(eolAfter) || after.compare(0, bar + 1, before, 0, bar + 1) != 0) {
            abort();  // more than the first line's secret changed
        }
        return 0;
    }
    struct stat st;
    if (stat(kFile, &st) != 0 || (st.st_mode & 07777) != 0640 || st.st_uid != 0 || st.st_gid != 25) {
        abort();  // readable beyond the daemon's group
    }
    const std::vector<std::string> linesIn = Lines(before);
    size_t i = 0;
    for (const std::string &line : Lines(after)) {
        const size_t bar = line.find('|');
        if (bar == std::string::npos || line.find('\0') != std::string::npos) {
            abort();  // not a secrets line
        }
        const std::string auth = line.substr(0, bar);
        const std::string stored = line.substr(bar + 1);
        while (i < linesIn.size() && !WrittenFrom(linesIn[i], auth, stored)) {
            i++;
        }
        if (i == linesIn.size()) {
            abort();  // a line the input did not hold, or out of order
        }
        i++;
    }
    return 0;
}
