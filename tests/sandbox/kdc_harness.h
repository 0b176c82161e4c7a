// A real Kerberos KDC inside the appliance root, for tests of logins with
// the real kinit. Its database and profiles live under "/tmp/kdc"; the
// profile the code under test writes ("/etc/krb5.conf") is not its own.
#ifndef ORVA_TEST_KDC_HARNESS_H
#define ORVA_TEST_KDC_HARNESS_H

#include <string>

namespace orvatest {

// "" when the KDC's and the client's programs are installed, else the
// package that is missing (for the skip message).
std::string KdcMissingProgram();

// Creates the realm's database with a stash file, adds the principal (its
// password given to kadmin.local on standard input) and starts krb5kdc on
// 127.0.0.1:88 (UDP and TCP) of the test's network namespace, which must
// be the test's own. False, with the failure added, when any step fails.
bool StartKdc(const std::string &realm, const std::string &principal, const std::string &password);

}  // namespace orvatest

#endif
