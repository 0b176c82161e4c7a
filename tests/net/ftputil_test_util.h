// Shared pieces of the FTP list tests: string lists as values, and the
// temporaries a rewrite may leave beside its file.
#ifndef ORVA_FTPUTIL_TEST_UTIL_H
#define ORVA_FTPUTIL_TEST_UTIL_H

#include <dirent.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orva/list.h"

namespace ftptest {

struct ListDeleter {
    void operator()(OLIBSZLIST *p) const { OLIBCSzListFree(p); }
};
using List = std::unique_ptr<OLIBSZLIST, ListDeleter>;

inline List Make(const std::vector<std::string> &items)
{
    OLIBSZLIST *psl = OLIBCSzListAlloc(512);
    for (const std::string &s : items) {
        EXPECT_GE(OLIBCSzListPush(&psl, s.c_str()), 0);
    }
    return List(psl);
}

inline std::vector<std::string> Items(const OLIBSZLIST *psl)
{
    std::vector<std::string> v;
    for (int i = 0; i < psl->nItem; ++i) {
        v.emplace_back(psl->item[i]);
    }
    return v;
}

// Entries of szDir whose names begin with szPrefix (the file's name and ".").
inline std::vector<std::string> EntriesWithPrefix(const char *szDir, const char *szPrefix)
{
    std::vector<std::string> v;
    if (DIR *pDir = opendir(szDir)) {
        while (dirent *pEnt = readdir(pDir)) {
            if (strncmp(pEnt->d_name, szPrefix, strlen(szPrefix)) == 0) {
                v.push_back(pEnt->d_name);
            }
        }
        closedir(pDir);
    }
    return v;
}

}  // namespace ftptest

#endif
