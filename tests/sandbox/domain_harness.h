// Domain membership settings, the SMB client tools' stand-ins and the
// background list fetch for the account tests.
#ifndef ORVA_TEST_DOMAIN_HARNESS_H
#define ORVA_TEST_DOMAIN_HARNESS_H

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace orvatest {

struct DomainMember {
    std::string security = "ads";  // "domain": NT4, "user": no member
    std::string workgroup = "WG";
    std::string realm = "WG.TEST";
    std::string passwordServer;      // "" leaves the key out
    bool runSamba = true;
};
// "/usr/orva/etc/smb.conf" ([global] with the keys, a share after it) and
// both orvainfo files.
void WriteDomainMember(const DomainMember &m);

// Lays a stand-in at "/usr/orva/bin/<name>" ("net", "wbinfo", "nmblookup"),
// or at name itself when it is an absolute path ("/usr/orva/sbin/kinit"),
// that records each call and runs script with /bin/sh (arguments passed on;
// its status is the program's), after sleepMs.
void InstallDomainTool(const std::string &name, const std::string &script, unsigned sleepMs = 0);

// The argument vectors (without the program's path) of each call of the
// stand-in at path, in order.
std::vector<std::vector<std::string>> ToolCallArgs(const std::string &path);

// Waits (at most timeoutSec) for the background fetch started by this
// process: the pid its pid file held is reaped and the pid file is gone.
// The child's exit status, or -1 when none ended in time.
int ReapFetch(const std::string &pidFile, int timeoutSec = 20);

// The value Debian's testparm (samba-common-bin) reads for a parameter of
// [global] in file, trailing blanks and line end off ("" when it has none).
// Callers skip when "/usr/bin/testparm" is missing.
std::string TestparmGlobal(const std::string &file, const std::string &name);
// Every parameter of [global] with the value testparm reads in file, defaults
// included, in one run; empty when testparm does not load the file.
std::map<std::string, std::string> TestparmGlobals(const std::string &file);

}  // namespace orvatest

#endif
