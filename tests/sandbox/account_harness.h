// Account files and user database caches for the account tests.
#ifndef ORVA_TEST_ACCOUNT_HARNESS_H
#define ORVA_TEST_ACCOUNT_HARNESS_H

#include <stdint.h>
#include <time.h>

#include <map>
#include <string>
#include <vector>

namespace orvatest {

struct AccountUser {
    std::string name;
    uint32_t uid = 1026;
    uint32_t gid = 100;
    std::string description;
    std::string home;        // "" gives "/var/services/homes/<name>"
    std::string shell = "/sbin/nologin";
    std::string hash = "$1$abcdefgh$Wq1Yx9dYv0D4Q3r2NIR8p.";
    std::string privilege = "0";
    std::string mail;
    std::vector<std::string> apps;  // written with the colon encoding
};

// The lines each file gets for a user.
std::string PasswdLine(const AccountUser &u);
std::string ShadowLine(const AccountUser &u);
std::string OrvaUserLine(const AccountUser &u);
std::string SmbPasswdLine(const AccountUser &u);
std::string AppPrivilegeLine(const AccountUser &u);

// Writes "/etc/passwd", "/etc/shadow" (0600), "/etc/orvauser.conf" (with the
// uid index line "#$_@UID__INDEX@_$<n>$" when uidIndex >= 0),
// "/usr/orva/etc/private/smbpasswd" (0600) and "/etc/orvaappprivilege.conf".
void WriteAccountFiles(const std::vector<AccountUser> &users, long long uidIndex = -1);
// Every source file's modification time set to t (distinct per file when
// fSpread: t, t+1, ...).
void SetAccountTimes(time_t t, bool fSpread = true);
time_t MTimeOf(const std::string &path);
// Access and modification time t and ns nanoseconds.
void SetMTime(const std::string &path, time_t t, long ns = 0);

struct DomainSettings {
    std::string security = "ads";   // "" leaves the key out
    std::string realm = "EXAMPLE.TEST";
    std::string workgroup = "EXAMPLE";
    std::string runsamba = "yes";    // "" leaves the key out
    std::string ldapbinded;          // "" leaves the key out
};
// "/usr/orva/etc/smb.conf" ([global] with the domain keys) and both
// orvainfo files ("/etc/orvainfo.conf", "/etc.defaults/orvainfo.conf").
void WriteDomainSettings(const DomainSettings &s);

// The six cache files of a base ("/tmp/.db.user" for the live ones).
extern const char *const kUserDBSuffixes[6];
std::string UserDBPath(const std::string &base, int i);

// Every record of a cache file, key -> values in stored order (values in
// clear, keys and values as stored, NULs included).
std::multimap<std::string, std::string> ReadCacheRecords(const std::string &path, bool fDup);
// The records of all six files of a base, in the order of kUserDBSuffixes.
using CacheSet = std::vector<std::multimap<std::string, std::string>>;
CacheSet ReadCacheSet(const std::string &base);
// Raw text with its terminating NUL, as text keys and values are stored.
inline std::string Z(const std::string &s) { return std::string(s.c_str(), s.size() + 1); }

}  // namespace orvatest

#endif
