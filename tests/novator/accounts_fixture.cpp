/*
 * Lays the account files of an old system at their live paths and holds the text expected once
 * they are converted, so a test can lay them, run the steps and compare. The laid and the expected
 * halves describe the same four users and share one hash tail, so a change to a user or an id has
 * to be made in both. The checks at the end run the shadow suite's tools over the result.
 */
#include "accounts_fixture.h"

#include <unistd.h>

#include <sstream>

#include "../account/account_test_util.h"
#include "../account/group_test_util.h"
#include "sandbox/harness.h"

using orvatest::AccountUser;
using orvatest::ReadFile;
using orvatest::WriteFile;

namespace accountsfixture {

namespace {

// Begins with a colon and ends with a newline, so appending it to "admin:1024" gives one whole
// line of the Samba password file.
const char kHashes[] = ":NO PASSWORDXXXXXXXXXXXXXXXXXXXXX:8846F7EAEE8FB117AD06BDD830B7586C:[U          ]:LCT-5F5E1000:\n";

AccountUser User(const char *szName, uint32_t uid, const char *szPrivilege)
{
    AccountUser u;
    u.name = szName;
    u.uid = uid;
    u.home = std::string("/home/") + szName;
    u.privilege = szPrivilege;
    return u;
}

}  // namespace

// LayOldAccountFiles() lays the members as "alice,nobody"; admin is expected between them, not at
// the end.
const char kConvertedSmmsp[] = "smmsp:x:25:alice,admin,nobody";
// Alice's address comes from the line laid in kMail. Bob has none there, so his last field stays
// empty.
const char kConvertedOrvaUser[] =
    "#$_@UID__INDEX@_$1030$\n"
    "# record user misc, format \"user_name:user_privilege:user_mail\"\n"
    "alice:11:alice@mail.test\n"
    "bob:11:\n";
const char kConvertedAppPriv[] =
    "alice:ORVA.FTP:ORVA.PVB.Fetchbay.Application:ORVA.PVB.App.Docbay3.Instance\n"
    "bob:ORVA.FTP:ORVA.PVB.Fetchbay.Application:ORVA.PVB.App.Docbay3.Instance\n";

std::vector<AccountUser> OldUsers()
{
    std::vector<AccountUser> users = {User("admin", 1024, "0"), User("guest", 1025, "0"), User("alice", 1026, "4"),
                                      User("bob", 1027, "17")};
    // Index 2 is alice: reordering the list above would give the application to another user.
    users[2].apps = {"ORVA.Docbay"};
    return users;
}

void FilesOnlyNameService()
{
    WriteFile("/etc/nsswitch.conf", "passwd: files\ngroup: files\nshadow: files\n", 0644);
}

void LayOldAccountFiles()
{
    orvatest::WriteAccountFiles(OldUsers(), 1030);
    std::string smb = "# Samba password file\nroot:0" + std::string(kHashes) + "daemon:1023" + kHashes;
    // The root and daemon lines go in front of the users' lines written above, so the file is read
    // back before it is overwritten. ConvertedSmbPasswd() holds neither of the two.
    smb += ReadFile(kSmbPasswd);
    WriteFile(kSmbPasswd, smb, 0600);
    WriteFile(kMail, "alice=alice@mail.test\n", 0644);
    WriteFile(kPasswd, ReadFile(kPasswd) + "nobody:x:99:100:nobody:/:/sbin/nologin\n", 0644);
    WriteFile(kShadow, ReadFile(kShadow) + "nobody:*:20000:0:99999:7:::\n", 0600);
    orvatest::WriteGroupFiles("#$_@GID__INDEX@_$65537$\n"
                              "root:x:0:\n"
                              "smmsp:x:25:alice,nobody\n"
                              "users:x:100:admin,alice,bob\n",
                              "users:System default group\n", accounttest::kT0);
    for (int i = 0; i < 3; i++) {
        unlink(orvatest::GroupDBPath(ORVA_GROUPDB_BASE, i).c_str());
    }
    accounttest::RemoveLiveSet();
    // Set after the account files are written, since a later write would give them a new
    // modification time.
    orvatest::SetAccountTimes(accounttest::kT0);
    if (access(kSmbConf, F_OK) != 0) {
        WriteFile(kSmbConf, "[global]\n\tworkgroup=WORKGROUP\n\tsecurity=user\n", 0644);
    }
    FilesOnlyNameService();
}

void LayOldAccounts()
{
    accounttest::SetUpAccounts(OldUsers(), 1030);
    LayOldAccountFiles();
}

std::string ConvertedPasswd()
{
    // The homes of admin, alice and bob move to "/var/services/homes", while guest keeps
    // "/home/guest" and nobody keeps "/".
    return "dovecot:x:143:143:Dovecot User:/nonexist:/sbin/nologin\n"
           "postfix:x:125:125:Postfix User:/nonexist:/sbin/nologin\n"
           "root:x:0:0:root:/root:/bin/sh\n"
           "admin:x:1024:100::/var/services/homes/admin:/sbin/nologin\n"
           "guest:x:1025:100::/home/guest:/sbin/nologin\n"
           "alice:x:1026:100::/var/services/homes/alice:/sbin/nologin\n"
           "bob:x:1027:100::/var/services/homes/bob:/sbin/nologin\n"
           "nobody:x:99:100:nobody:/:/sbin/nologin\n";
}

std::string ConvertedSmbPasswd()
{
    std::string smb = "# Samba password file\n";
    for (const char *szUser : {"admin:1024", "guest:1025", "alice:1026", "bob:1027"}) {
        smb += std::string(szUser) + kHashes;
    }
    return smb;
}

const std::vector<std::string> &AccountPaths()
{
    static const std::vector<std::string> paths = {kPasswd,  kShadow,     kGroup,     kGroupDesc, kOrvaUser,
                                                   kAppPriv, kSmbPasswd,  kSmbConf,   kMail};
    return paths;
}

bool CheckersInstalled()
{
    return access("/usr/sbin/pwck", X_OK) == 0 && access("/usr/sbin/grpck", X_OK) == 0 &&
           access("/usr/bin/getent", X_OK) == 0;
}

int PwckStatus(std::string *pOut) { return orvatest::RunProgram({"/usr/sbin/pwck", "-r", "-q"}, pOut); }

int GrpckStatus(std::string *pOut)
{
    std::string group;
    std::string gshadow;
    std::istringstream lines(ReadFile(kGroup));
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        group += line + "\n";
        // Builds the shadow line from the group's name and its last field, the members, so both
        // files list the same ones: "smmsp:x:25:alice,nobody" gives "smmsp:!::alice,nobody". A
        // group without members ends in a colon and gets an empty list.
        gshadow += line.substr(0, line.find(':')) + ":!::" + line.substr(line.rfind(':') + 1) + "\n";
    }
    WriteFile("/tmp/group.check", group, 0644);
    WriteFile("/tmp/gshadow.check", gshadow, 0600);
    return orvatest::RunProgram({"/usr/sbin/grpck", "-r", "/tmp/group.check", "/tmp/gshadow.check"}, pOut);
}

}  // namespace accountsfixture
