// A real directory inside the test's root: slapd on a Unix socket under
// "/tmp", reached as on the appliance through the LDAP client daemon (nslcd)
// and the C library's "ldap" source.
#ifndef ORVA_TEST_LDAP_HARNESS_H
#define ORVA_TEST_LDAP_HARNESS_H

#include <string>

namespace orvatest {

// The first program of the set-up that is not installed ("slapd", ...), or
// "" when all are: tests skip naming it.
std::string LdapMissingProgram();

// Loads the directory dc=example,dc=com offline (users bob@example.com
// 1000001 and carol@example.com 1000002; groups administrators@example.com
// 1000001 with member bob@example.com, staff@example.com 1000002), starts
// slapd and nslcd, waits until both answer and writes "/etc/nsswitch.conf"
// ("passwd: files ldap", "group: files ldap"). False, with the failure
// recorded, when a daemon does not answer. Both end with the root.
bool StartLdapDirectory();

}  // namespace orvatest

#endif
