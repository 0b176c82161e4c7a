// The data of a share folder as the tests compare it: every entry below a
// folder by its relative path, folders as "<dir>", files with their bytes.
#ifndef ORVA_SHARE_SET_DATA_UTIL_H
#define ORVA_SHARE_SET_DATA_UTIL_H

#include <dirent.h>
#include <string.h>
#include <sys/stat.h>

#include <map>
#include <string>

#include "sandbox/harness.h"

namespace sharesettest {

inline void TreeWalk(const std::string &root, const std::string &rel, std::map<std::string, std::string> *pTree)
{
    DIR *d = opendir((root + rel).c_str());
    if (d == nullptr) {
        return;
    }
    while (const struct dirent *e = readdir(d)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) {
            continue;
        }
        const std::string name = rel + "/" + e->d_name;
        struct stat st;
        if (lstat((root + name).c_str(), &st) != 0) {
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            (*pTree)[name] = "<dir>";
            TreeWalk(root, name, pTree);
        } else {
            (*pTree)[name] = orvatest::ReadFile(root + name);
        }
    }
    closedir(d);
}

inline std::map<std::string, std::string> Tree(const std::string &root)
{
    std::map<std::string, std::string> tree;
    TreeWalk(root, "", &tree);
    return tree;
}

// A small tree: a text, a binary file with every byte value, a subfolder.
inline void LayData(const std::string &root)
{
    orvatest::MkdirP(root + "/sub");
    orvatest::WriteFile(root + "/a.txt", "first file\n", 0644);
    std::string bytes;
    for (int i = 0; i < 3 * 256; i++) {
        bytes += static_cast<char>(i & 0xFF);
    }
    orvatest::WriteFile(root + "/sub/b.bin", bytes, 0644);
    orvatest::WriteFile(root + "/sub/c.txt", "third\n", 0600);
}

}  // namespace sharesettest

#endif
