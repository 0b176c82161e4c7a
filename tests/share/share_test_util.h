// Shared set-up of the share database tests: the standard users and groups
// (alice, bob; users, administrators, http, staff), factory capabilities and
// an smb.conf of the test's own.
#ifndef ORVA_SHARE_TEST_UTIL_H
#define ORVA_SHARE_TEST_UTIL_H

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "account/group_test_util.h"
#include "orva/share.h"
#include "sandbox/harness.h"

namespace sharetest {

constexpr time_t kConfTime = accounttest::kT0 + 500;
constexpr char kSmbConf[] = "/usr/orva/etc/smb.conf";

inline void WriteDefaults(const std::string &extra = "")
{
    orvatest::WriteFile("/etc.defaults/orvainfo.conf", "maxdisks=\"4\"\nsupportweb=\"yes\"\n" + extra, 0644);
}

inline void WriteSmbConf(const std::string &text, time_t t = kConfTime)
{
    orvatest::WriteFile(kSmbConf, text, 0644);
    orvatest::SetMTime(kSmbConf, t);
}

// Accounts, groups and capabilities; smb.conf with the given text; no share
// database yet.
inline void SetUpShares(const std::string &conf)
{
    grouptest::SetUpGroups();
    WriteDefaults();
    WriteSmbConf(conf);
    unlink(ORVA_SHAREDB_PATH);
}

inline ino_t LiveInode()
{
    return accounttest::InodeOf(ORVA_SHAREDB_PATH);
}

// The keys db5.3_dump prints for the live cache (printable form).
inline std::vector<std::string> DumpedKeys()
{
    std::string out;
    EXPECT_EQ(orvatest::RunProgram({"/usr/bin/db5.3_dump", "-p", ORVA_SHAREDB_PATH}, &out), 0);
    std::vector<std::string> keys;
    std::istringstream in(out);
    std::string line;
    bool fData = false;
    bool fKey = true;
    while (std::getline(in, line)) {
        if (line == "HEADER=END") {
            fData = true;
            continue;
        }
        if (!fData || line == "DATA=END") {
            continue;
        }
        if (fKey) {
            keys.push_back(line.substr(1));
        }
        fKey = !fKey;
    }
    return keys;
}

// The stored share of a name, or nullptr.
inline ORVASHARE *GetShare(const char *szName)
{
    ORVASHAREDB *pDb = ORVAShareDBOpen();
    EXPECT_NE(pDb, nullptr);
    ORVASHARE *pShare = nullptr;
    if (pDb != nullptr && ORVAShareDBGet(pDb, szName, &pShare) != 0) {
        ORVAShareFree(pShare);
        pShare = nullptr;
    }
    if (pDb != nullptr) {
        ORVAShareDBClose(pDb);
    }
    return pShare;
}

// Opens the database and dumps it into smb.conf; the dump's result.
inline int OpenAndDump()
{
    ORVASHAREDB *pDb = ORVAShareDBOpen();
    EXPECT_NE(pDb, nullptr);
    if (pDb == nullptr) {
        return -1;
    }
    const int ret = ORVAShareDBDump(pDb);
    ORVAShareDBClose(pDb);
    return ret;
}

// A share's section as the dump writes it. The defaults are a share open to
// guests, browseable, with no flag set and no one in its lists.
struct DumpedShare {
    std::string name{};
    std::string forbidden{};  // no line when empty
    std::string invalidUsers = "nobody,nobody";
    std::string validUsers = "nobody,nobody";
    std::string comment{};
    std::string path{};
    std::string guestOk = "yes";
    std::string browseable = "yes";
    std::string encryption{};  // the encryption keys' lines, whole
    std::string fileindex = "no";
    std::string mediaindex = "no";
    std::string editAcl = "no";
    std::string recycleBin = "no";
    std::string recycleAdminOnly = "no";
    std::string hideUnreadable = "no";
    std::string ftpNoList = "no";
    std::string ftpNoModify = "no";
    std::string ftpNoDownload = "no";
    std::string readList = "nobody,nobody";
    std::string writeList = "nobody,nobody";
    std::string writeable = "no";
};

inline std::string DumpSection(const DumpedShare &s)
{
    return "[" + s.name + "]\n" + (s.forbidden.empty() ? "" : "\tforbidden=" + s.forbidden + "\n") +
           "\tinvalid users=" + s.invalidUsers + "\n\tvalid users=" + s.validUsers + "\n\tcomment=\"" + s.comment +
           "\"\n\tpath=" + s.path + "\n\tguest ok=" + s.guestOk + "\n\tbrowseable=" + s.browseable + "\n" +
           s.encryption + "\tfileindex=" + s.fileindex + "\n\tmediaindex=" + s.mediaindex +
           "\n\tedit orvaacl=" + s.editAcl + "\n\tenable recycle bin=" + s.recycleBin +
           "\n\trecycle bin admin only=" + s.recycleAdminOnly + "\n\thide unreadable=" + s.hideUnreadable +
           "\n\tftp disable list=" + s.ftpNoList + "\n\tftp disable modify=" + s.ftpNoModify +
           "\n\tftp disable download=" + s.ftpNoDownload + "\n\tread list=" + s.readList +
           "\n\twrite list=" + s.writeList + "\n\twriteable=" + s.writeable + "\n";
}

// Text with the names of every "valid users" line sorted, so that the
// hash's order does not matter; every other byte stays.
inline std::string SortValidUsers(const std::string &text)
{
    std::istringstream in(text);
    std::string out;
    std::string line;
    const std::string prefix = "\tvalid users=";
    while (std::getline(in, line)) {
        if (line.rfind(prefix, 0) == 0) {
            std::set<std::string> names;
            std::istringstream items(line.substr(prefix.size()));
            std::string item;
            while (std::getline(items, item, ',')) {
                names.insert(item);
            }
            line = prefix;
            for (const std::string &n : names) {
                line += n + ",";
            }
        }
        out += line + "\n";
    }
    return out;
}

struct TestparmShare {
    std::string path;
    std::string guestOk = "No";
    std::string readOnly = "Yes";
    bool operator==(const TestparmShare &o) const
    {
        return path == o.path && guestOk == o.guestOk && readOnly == o.readOnly;
    }
};

// Debian's testparm on a file: exit 0, "Loaded services file OK.", unknown
// keys only of the share keys this system adds; the shares it lists, and
// in *pKeys every key of each as it prints it (a list: its names split at
// blanks, a name holding one in double quotes).
inline bool TestparmAvailable()
{
    return access("/usr/bin/testparm", X_OK) == 0;
}

using TestparmKeys = std::map<std::string, std::map<std::string, std::string>>;

inline std::map<std::string, TestparmShare> Testparm(const std::string &file, TestparmKeys *pKeys = nullptr)
{
    std::map<std::string, TestparmShare> shares;
    std::string out;
    const int status = orvatest::RunProgram({"/bin/sh", "-c", "/usr/bin/testparm -s \"$0\" 2>&1", file}, &out);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    EXPECT_NE(out.find("Loaded services file OK."), std::string::npos) << out;
    static const std::set<std::string> known = {
        "fileindex",        "mediaindex",         "edit orvaacl", "enable recycle bin", "recycle bin admin only",
        "ftp disable list", "ftp disable modify", "ftp disable download", "forbidden", "encryption",
        "autodecrypt",      "lenEncKey"};
    std::istringstream in(out);
    std::string line;
    std::string section;
    const std::string unknown = "Unknown parameter encountered: \"";
    while (std::getline(in, line)) {
        if (line.rfind(unknown, 0) == 0) {
            const std::string key = line.substr(unknown.size(), line.size() - unknown.size() - 1);
            EXPECT_TRUE(known.count(key) == 1) << "unknown key " << key;
            continue;
        }
        if (line.size() > 2 && line[0] == '[' && line.back() == ']') {
            section = line.substr(1, line.size() - 2);
            if (section != "global") {
                shares[section];
            }
            continue;
        }
        if (section.empty() || section == "global" || line.empty() || line[0] != '\t') {
            continue;
        }
        const size_t eq = line.find(" = ");
        if (eq == std::string::npos) {
            continue;
        }
        const std::string key = line.substr(1, eq - 1);
        const std::string value = line.substr(eq + 3);
        if (pKeys != nullptr) {
            (*pKeys)[section][key] = value;
        }
        if (key == "path") {
            shares[section].path = value;
        } else if (key == "guest ok") {
            shares[section].guestOk = value;
        } else if (key == "read only") {
            shares[section].readOnly = value;
        }
    }
    return shares;
}

// testparm lists exactly these shares of smb.conf (name, path, guest ok,
// read only).
inline void ExpectTestparm(const std::map<std::string, TestparmShare> &expected)
{
    if (!TestparmAvailable()) {
        GTEST_SKIP() << "testparm (samba-common-bin) is not installed";
    }
    const auto shares = Testparm(kSmbConf);
    EXPECT_EQ(shares.size(), expected.size());
    for (const auto &[name, share] : expected) {
        const auto it = shares.find(name);
        ASSERT_NE(it, shares.end()) << name;
        EXPECT_EQ(it->second.path, share.path) << name;
        EXPECT_EQ(it->second.guestOk, share.guestOk) << name;
        EXPECT_EQ(it->second.readOnly, share.readOnly) << name;
    }
}

}  // namespace sharetest

#endif
