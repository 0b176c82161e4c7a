// The account files of an old build, as the user, group, application
// privilege and Samba password steps find them, and what those steps make
// of them.
#ifndef NOVATOR_TEST_ACCOUNTS_FIXTURE_H
#define NOVATOR_TEST_ACCOUNTS_FIXTURE_H

#include <string>
#include <vector>

#include "sandbox/account_harness.h"

namespace accountsfixture {

constexpr char kPasswd[] = "/etc/passwd";
constexpr char kShadow[] = "/etc/shadow";
constexpr char kGroup[] = "/etc/group";
constexpr char kGroupDesc[] = "/etc/group_desc";
constexpr char kOrvaUser[] = "/etc/orvauser.conf";
constexpr char kMail[] = "/etc/mail";
constexpr char kAppPriv[] = "/etc/orvaappprivilege.conf";
constexpr char kSmbPasswd[] = "/usr/orva/etc/private/smbpasswd";
constexpr char kSmbConf[] = "/usr/orva/etc/smb.conf";

// admin (1024), guest (1025), alice (1026, with a mail address in
// "/etc/mail") and bob (1027), homes under "/home", old privilege masks.
std::vector<orvatest::AccountUser> OldUsers();

// An old build's accounts: the users above with a uid index of 1030, the
// smmsp group ending in ",nobody", no administrators nor mail-server
// accounts, Samba password lines of root (0) and a system account (1023),
// smb.conf of a stand-alone server, and a name service of the files alone.
// Every row of the account steps succeeds on it.
void LayOldAccounts();
// The same files alone, keeping the appliance settings and an smb.conf
// already laid (the real table's walk lays them with the other rows' files).
void LayOldAccountFiles();

// What the steps make of it.
extern const char kConvertedSmmsp[];      // the smmsp line
extern const char kConvertedOrvaUser[];   // "/etc/orvauser.conf"
extern const char kConvertedAppPriv[];    // "/etc/orvaappprivilege.conf"
std::string ConvertedPasswd();            // "/etc/passwd"
std::string ConvertedSmbPasswd();         // the Samba password file

// Every file the account steps write.
const std::vector<std::string> &AccountPaths();

// The name service reads the files alone.
void FilesOnlyNameService();

// Copies of "/etc/group" without comment lines and a matching group shadow
// file, for grpck (the gid index line is this system's own); grpck's
// status and output.
int GrpckStatus(std::string *pOut);
// pwck -r -q on the live files: its status and output.
int PwckStatus(std::string *pOut);
// The shadow suite's checkers are installed.
bool CheckersInstalled();

}  // namespace accountsfixture

#endif
