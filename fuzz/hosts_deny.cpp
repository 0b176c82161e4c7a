// The TCP-wrapper deny list "/etc/hosts.deny": its client addresses listed,
// then removed, starting from any file.
// Input: a selector byte, an address to remove (ended by a line feed), then
// the deny list.
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "fuzz_support.h"
#include "orva/ftputil.h"
#include "orva/network.h"

namespace {

// The rules of the list: a line and the lines it continues onto with a
// trailing backslash, as the TCP wrapper joins them.
std::vector<std::string> Rules(const std::string &text)
{
    std::vector<std::string> v;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = pos;
        for (;;) {
            const size_t lf = text.find('\n', end);
            end = lf == std::string::npos ? text.size() : lf + 1;
            if (lf == std::string::npos || lf == 0 || text[lf - 1] != '\\' || end == text.size()) {
                break;
            }
        }
        v.push_back(text.substr(pos, end - pos));
        pos = end;
    }
    return v;
}

std::string ReadAll(const char *szPath)
{
    std::string s;
    if (FILE *fp = fopen(szPath, "re")) {
        char rgb[4096];
        for (size_t n; (n = fread(rgb, 1, sizeof(rgb), fp)) > 0;) {
            s.append(rgb, n);
        }
        fclose(fp);
    }
    return s;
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
    const uint8_t selector = in.Byte();
    const std::string extra = in.Text();
    const std::string before = in.Rest();
    orvafuzz::WriteWhole(ORVA_FTP_HOSTS_DENY, before.data(), before.size());

    OLIBSZLIST *psl = OLIBCSzListAlloc(512);
    const int n = ConnSecurityDenyIPEnum(&psl);
    if (n != psl->nItem) {
        abort();
    }
    for (int i = 0; i < psl->nItem; ++i) {
        if (ORVANetIsIPAddr(psl->item[i]) != 1) {
            abort();
        }
    }
    if (selector & 1) {
        OLIBCSzListPush(&psl, extra.c_str());
    }
    const int removed = ConnSecurityDenyIPDelete(psl);
    OLIBCSzListFree(psl);
    const std::string after = ReadAll(ORVA_FTP_HOSTS_DENY);
    if (removed < 0) {
        abort();
    }
    if (removed == 0) {
        if (after != before) {
            abort();
        }
        return 0;
    }
    // The kept rules are the old ones, whole, in their order, byte for
    // byte: a removed rule leaves none of its lines behind.
    const std::vector<std::string> old = Rules(before);
    const std::vector<std::string> kept = Rules(after);
    if (kept.size() + static_cast<size_t>(removed) != old.size()) {
        abort();
    }
    size_t j = 0;
    for (const std::string &line : kept) {
        while (j < old.size() && old[j] != line) {
            ++j;
        }
        if (j == old.size()) {
            abort();
        }
        ++j;
    }
    return 0;
}
