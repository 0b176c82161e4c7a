// The share user lists of smb.conf ("a,@group,...") as a user rename
// rewrites them.
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "fuzz_support.h"
#include "orva/unicode.h"
#include "orva/user_set.h"

namespace {

// Empty pieces are kept: "a,,b" gives "a", "" and "b", and an empty text gives one empty piece, so
// callers must skip or special-case them.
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

// The upper-cased form as the rewrite looks items up, or "" when it has none.
std::string Upper(const std::string &s)
{
    // A length of 493 or more counts as no form, since the text would not fit with its terminator.
    char sz[493];
    const int cch = OLIBCUnicodeUTF8StrUpper(s.c_str(), sz, sizeof(sz));
    return cch > 0 && cch < static_cast<int>(sizeof(sz)) ? std::string(sz) : std::string();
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
    const std::string oldKey = Upper(oldName);
    if (oldKey.empty()) {
        return 0;
    }
    OLIBSZHASH *pshRenames = OLIBCSzHashAlloc(512);
    if (pshRenames == nullptr || OLIBCSzHashSetValue(&pshRenames, oldKey.c_str(), newName.c_str()) < 0) {
        abort();
    }
    char *szOut = nullptr;
    size_t cbOut = 0;
    const int r = ORVAUserModifyListConfig(list.c_str(), &szOut, &cbOut, pshRenames);
    OLIBCSzHashFree(pshRenames);
    if (r < 0) {
        return 0;
    }
    std::vector<std::string> expected;
    bool fMatch = false;
    for (const std::string &item : Split(list)) {
        if (item.empty()) {
            continue;
        }
        // Case is ignored, so "Bob" matches "bob", while "@bob" stays distinct. An item without an
        // upper-cased form never matches, because oldKey is not empty here.
        const bool fRenamed = Upper(item) == oldKey;
        fMatch = fMatch || fRenamed;
        const std::string value = fRenamed ? newName : item;
        // An empty new name drops the item: "a,b" with "a" renamed to "" leaves only "b".
        if (!value.empty()) {
            expected.push_back(value);
        }
    }
    // On 0 the output is the caller's own text, so it is not freed; its size counts the
    // terminator, 4 for "a,b".
    if (r == 0) {
        // Unchanged exactly when no item names the old user.
        if (szOut != list.c_str() || cbOut != list.size() + 1 || (fMatch && !list.empty())) {
            abort();
        }
        return 0;
    }
    if (r != 1 || szOut == nullptr || szOut == list.c_str() || !fMatch || cbOut < strlen(szOut) + 1) {
        abort();
    }
    const std::string out = szOut;
    free(szOut);
    // A new name such as "x,y" is one element of expected but splits into two, so the lists are
    // compared only without a comma.
    if (newName.find(',') == std::string::npos) {
        const std::vector<std::string> after = out.empty() ? std::vector<std::string>() : Split(out);
        if (after != expected) {
            abort();
        }
    }
    return 0;
}
