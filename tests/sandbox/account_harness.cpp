/*
 * Turns a list of users into the account source files, line by line, and reads the cache files of
 * a base back as maps that can be compared. WriteAccountFiles gathers the text of all five sources
 * before writing them, and SetAccountTimes then dates them; it has to come after the writing,
 * which gives the files new times. On the reading side ReadCacheSet builds each path with
 * UserDBPath and walks it with ReadCacheRecords. Failures are reported as test expectations, so a
 * cache that cannot be opened reads as an empty map and the test goes on.
 */
#include "sandbox/account_harness.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <utime.h>

#include "orva/bdb.h"
#include "sandbox/harness.h"

namespace orvatest {

namespace {

// The order decides the times SetAccountTimes spreads: with t = 100, passwd gets 100, shadow 101,
// orvauser.conf 102, smbpasswd 103 and orvaappprivilege.conf 104.
const char *const kSources[] = {"/etc/passwd", "/etc/shadow", "/etc/orvauser.conf",
                                "/usr/orva/etc/private/smbpasswd", "/etc/orvaappprivilege.conf"};

// Keeps a field free of bare colons, which separate fields. The semicolon is doubled because it
// starts the escape, so the encoding stays reversible: "a:b;c" becomes "a;,b;;c".
std::string EncodeColon(const std::string &s)
{
    std::string out;
    for (char c : s) {
        if (c == ':') {
            out += ";,";
        } else if (c == ';') {
            out += ";;";
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

const char *const kUserDBSuffixes[6] = {".name.2661", ".misc.2661", ".shadow.2661",
                                        ".smb.2661", ".uid.2661", ".appprivilege.2661"};

// i runs from 0 to 5 and is not checked.
std::string UserDBPath(const std::string &base, int i) { return base + kUserDBSuffixes[i]; }

std::string PasswdLine(const AccountUser &u)
{
    const std::string home = u.home.empty() ? "/var/services/homes/" + u.name : u.home;
    return u.name + ":x:" + std::to_string(u.uid) + ":" + std::to_string(u.gid) + ":" + EncodeColon(u.description) +
           ":" + home + ":" + u.shell;
}

std::string ShadowLine(const AccountUser &u) { return u.name + ":" + u.hash + ":20000:0:99999:7:::"; }

std::string OrvaUserLine(const AccountUser &u) { return u.name + ":" + u.privilege + ":" + u.mail; }

std::string SmbPasswdLine(const AccountUser &u)
{
    return u.name + ":" + std::to_string(u.uid) +
           ":NO PASSWORDXXXXXXXXXXXXXXXXXXXXX:8846F7EAEE8FB117AD06BDD830B7586C:[U          ]:LCT-5F5E1000:";
}

std::string AppPrivilegeLine(const AccountUser &u)
{
    std::string line = u.name;
    for (const std::string &app : u.apps) {
        line += ":" + EncodeColon(app);
    }
    return line;
}

void WriteAccountFiles(const std::vector<AccountUser> &users, long long uidIndex)
{
    // root is put only into passwd and shadow; with no users the other files are written empty,
    // apart from the uid index line.
    std::string passwd = "root:x:0:0:root:/root:/bin/sh\n";
    std::string shadow = "root:*:20000:0:99999:7:::\n";
    std::string orvauser;
    if (uidIndex >= 0) {
        orvauser += "#$_@UID__INDEX@_$" + std::to_string(uidIndex) + "$\n";
    }
    std::string smb;
    std::string apps;
    for (const AccountUser &u : users) {
        passwd += PasswdLine(u) + "\n";
        shadow += ShadowLine(u) + "\n";
        orvauser += OrvaUserLine(u) + "\n";
        smb += SmbPasswdLine(u) + "\n";
        apps += AppPrivilegeLine(u) + "\n";
    }
    WriteFile("/etc/passwd", passwd, 0644);
    WriteFile("/etc/shadow", shadow, 0600);
    WriteFile("/etc/orvauser.conf", orvauser, 0644);
    WriteFile("/usr/orva/etc/private/smbpasswd", smb, 0600);
    WriteFile("/etc/orvaappprivilege.conf", apps, 0644);
}

time_t MTimeOf(const std::string &path)
{
    struct stat st;
    // -1 stands for a file that cannot be examined, so a missing file differs from one dated 0.
    return stat(path.c_str(), &st) == 0 ? st.st_mtime : -1;
}

void SetMTime(const std::string &path, time_t t, long ns)
{
    const struct timespec times[2] = {{t, ns}, {t, ns}};
    EXPECT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

void SetAccountTimes(time_t t, bool fSpread)
{
    for (const char *szSource : kSources) {
        SetMTime(szSource, t);
        if (fSpread) {
            t++;
        }
    }
}

void WriteDomainSettings(const DomainSettings &s)
{
    std::string global = "[global]\n";
    if (!s.security.empty()) {
        global += "\tsecurity=" + s.security + "\n";
    }
    global += "\trealm=" + s.realm + "\n\tworkgroup=" + s.workgroup + "\n\tserver string=Appliance\n";
    // The second workgroup is a decoy: a reader that ignores sections and takes the last match
    // gets WRONG instead of the value under [global].
    WriteFile("/usr/orva/etc/smb.conf", global + "[homes]\n\tbrowseable=no\n\tworkgroup=WRONG\n", 0644);
    std::string info = "hostname=\"appliance\"\n";
    if (!s.runsamba.empty()) {
        info += "runsamba=\"" + s.runsamba + "\"\n";
    }
    if (!s.ldapbinded.empty()) {
        info += "ldapbinded=\"" + s.ldapbinded + "\"\n";
    }
    WriteFile("/etc/orvainfo.conf", info, 0644);
    WriteFile("/etc.defaults/orvainfo.conf", info, 0644);
}

std::multimap<std::string, std::string> ReadCacheRecords(const std::string &path, bool fDup)
{
    std::multimap<std::string, std::string> records;
    OLIBBDB *pDb = OLIBCBdbOpen(path.c_str(), O_RDWR, fDup ? 1 : 0);
    EXPECT_NE(pDb, nullptr) << path;
    if (pDb == nullptr) {
        return records;
    }
    void *pKey = nullptr;
    size_t cbKey = 0;
    void *pValue = nullptr;
    size_t cbValue = 0;
    // The cursor has to be set to FIRST for the first read and to NEXT after each record; without
    // the change in the loop the same record would be asked for again.
    OLIBCBdbCursorSetType(pDb, OLIB_BDB_CURSOR_FIRST);
    while (OLIBCBdbCursorGet(pDb, 0, &pKey, &cbKey, &pValue, &cbValue) == 0) {
        // The lengths are passed explicitly so that NUL bytes inside keys and values survive.
        // Records with equal keys keep the order in which they were read.
        records.emplace(std::string(static_cast<char *>(pKey), cbKey),
                        std::string(static_cast<char *>(pValue), cbValue));
        OLIBCBdbCursorSetType(pDb, OLIB_BDB_CURSOR_NEXT);
    }
    OLIBCBdbFree(pKey);
    OLIBCBdbFree(pValue);
    EXPECT_EQ(OLIBCBdbClose(pDb), 0);
    return records;
}

}  // namespace orvatest

namespace orvatest {

CacheSet ReadCacheSet(const std::string &base)
{
    CacheSet set;
    for (int i = 0; i < 6; i++) {
        // Index 4 is ".uid.2661", the one file of the six opened with the duplicate flag.
        set.push_back(ReadCacheRecords(UserDBPath(base, i), i == 4));
    }
    return set;
}

}  // namespace orvatest
