// The share user lists of smb.conf ("a,@group,...") as a group rename
// rewrites them.
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "fuzz_support.h"
#include "orva/group_set.h"

namespace {

// Cuts at each comma and keeps empty pieces, so "a,,b" gives "a", "" and "b", and an empty string
// gives one empty entry.
std::vector<std::string> Split(const std::string &s)
{
    std::vector<std::string> v;
    size_t pos = 0;
    for (size_t next; (next = s.find(',', pos)) != std::string::npos; pos = next + 1) {
        v.push_back(s.substr(pos, next - pos));
    }
    v.push_back(s.substr(pos));
    return v;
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
    const std::string oldName = orvafuzz::CText(in.Text());
    const std::string newName = orvafuzz::CText(in.Text());
    const std::string list = orvafuzz::CText(in.Rest());
    char *szNew = nullptr;
    const int r = ReplaceGrpInString(list.c_str(), &szNew, oldName.c_str(), newName.c_str());
    const std::vector<std::string> before = Split(list);
    const std::string oldEntry = "@" + oldName;
    // The list's size stands for "no match", as no valid index can equal it.
    size_t first = before.size();
    for (size_t i = 0; i < before.size() && !list.empty(); i++) {
        if (before[i] == oldEntry) {
            first = i;
            break;
        }
    }
    // On 0 the output must be the input pointer itself, not an equal copy, so this path frees
    // nothing.
    if (r == 0) {
        // Unchanged exactly when no entry names the old group.
        if (szNew != list.c_str() || first != before.size()) {
            abort();
        }
        return 0;
    }
    if (r != 1 || szNew == nullptr || first == before.size()) {
        abort();
    }
    std::vector<std::string> expected = before;
    // Just the first match changes: "@g,a,@g" with g renamed to h must become "@h,a,@g".
    expected[first] = "@" + newName;
    const std::vector<std::string> after = Split(szNew);
    free(szNew);
    // A comma in the new name, as in "x,y", splits "@x,y" into two entries where expected holds
    // one, so such names skip the comparison.
    if (after != expected && newName.find(',') == std::string::npos) {
        abort();
    }
    return 0;
}
