// The share working list as backup and restore processes leave it: the check
// with its registration, then the removal. Input: the share names separated
// by commas, a line feed, then the list file. A registration reported made
// must be readable in every share's section, and a reported removal must
// leave no entry of the caller behind.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "fuzz_support.h"
#include "orva/bkpwork.h"
#include "orva/file.h"
#include "orva/list.h"

namespace {

// The caller's entry in the share's section ("" when none).
std::string OwnEntry(const char *szShare)
{
    OLIBSZHASH *pshSection = OLIBCSzHashAlloc(1024);
    if (pshSection == nullptr) {
        abort();
    }
    char szPid[16];
    snprintf(szPid, sizeof(szPid), "%d", static_cast<int>(getpid()));
    std::string value;
    if (OLIBCFileGetSection(ORVA_BKP_WORKING_LIST, szShare, &pshSection) > 0) {
        const char *sz = OLIBCSzHashGetValue(pshSection, szPid);
        value = sz != nullptr ? sz : "";
    }
    OLIBCSzHashFree(pshSection);
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    orvafuzz::RequireRoot();
    mkdir("/tmp/backup", 0755);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    orvafuzz::Input in(pData, cb);
    std::string names = in.Text();
    std::string file = in.Rest();
    orvafuzz::WriteWhole(ORVA_BKP_WORKING_LIST, file.data(), file.size());

    OLIBSZLIST *pslShares = OLIBCSzListAlloc(1024);
    if (pslShares == nullptr) {
        abort();
    }
    std::vector<std::string> shares;
    for (size_t b = 0; b <= names.size() && shares.size() < 8;) {
        size_t e = names.find(',', b);
        if (e == std::string::npos) {
            e = names.size();
        }
        shares.push_back(names.substr(b, e - b));
        b = e + 1;
    }
    for (const std::string &s : shares) {
        if (OLIBCSzListPush(&pslShares, s.c_str()) < 0) {
            abort();
        }
    }

    if (ORVACheckIfShareRestoring(pslShares) == 0) {
        for (const std::string &s : shares) {
            if (!s.empty() && OwnEntry(s.c_str()) != ORVA_BKP_STATE_BACKINGUP) {
                abort();  // registered, yet not found
            }
        }
    }
    if (ORVABkpShareWorkingListRemove(pslShares) == 0) {
        for (const std::string &s : shares) {
            if (!s.empty() && !OwnEntry(s.c_str()).empty()) {
                abort();  // removed, yet still there
            }
        }
    }
    OLIBCSzListFree(pslShares);
    return 0;
}
