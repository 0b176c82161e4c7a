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

std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> v;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        end = end == std::string::npos ? text.size() : end + 1;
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
    // The kept lines are the old ones, in their order, byte for byte (a
    // last line without a line feed may be the only one that changes).
    const std::vector<std::string> old = Lines(before);
    const std::vector<std::string> kept = Lines(after);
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
