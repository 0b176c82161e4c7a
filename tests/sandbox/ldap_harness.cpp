/*
 * Sets up a small LDAP directory and the name service path that leads to it. StartLdapDirectory
 * loads the entries built by Person and Group with slapadd, starts slapd, and waits for a search
 * to succeed. Only then does it write the client side's configuration, start nslcd and wait for a
 * lookup through the C library. Ran records a failed program as a test failure, while WaitFor only
 * returns false and leaves the message to its caller.
 */
#include "sandbox/ldap_harness.h"

#include <grp.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "sandbox/harness.h"

namespace orvatest {

namespace {

const char *const kDir = "/tmp/ldap";
// The socket path "/tmp/ldap/ldapi" with its slashes written as %2F, since it stands where a URL
// has its host name.
const char *const kSocketUri = "ldapi://%2Ftmp%2Fldap%2Fldapi";
// The last entry is a library and not a program, so presence is checked with F_OK and not X_OK.
const char *const kPrograms[][2] = {
    {"/usr/sbin/slapd", "slapd"},
    {"/usr/sbin/slapadd", "slapd"},
    {"/usr/bin/ldapsearch", "ldap-utils"},
    {"/usr/sbin/nslcd", "nslcd"},
    {"/lib/x86_64-linux-gnu/libnss_ldap.so.2", "libnss-ldapd"},
};

// Read access for everyone lets the anonymous search (ldapsearch -x) and nslcd see the entries
// without a bind password.
const char *const kSlapdConf =
    "include /etc/ldap/schema/core.schema\n"
    "include /etc/ldap/schema/cosine.schema\n"
    "include /etc/ldap/schema/nis.schema\n"
    "pidfile /tmp/ldap/slapd.pid\n"
    "modulepath /usr/lib/ldap\n"
    "moduleload back_mdb\n"
    "database mdb\n"
    "suffix \"dc=example,dc=com\"\n"
    "directory /tmp/ldap/db\n"
    "maxsize 10485760\n"
    "access to * by * read\n";

std::string Person(const std::string &name, unsigned id)
{
    return "dn: uid=" + name + "@example.com,ou=people,dc=example,dc=com\n"
           "objectClass: account\nobjectClass: posixAccount\n"
           "cn: " + name + "\nuid: " + name + "@example.com\n"
           "uidNumber: " + std::to_string(id) + "\ngidNumber: " + std::to_string(id) + "\n"
           "homeDirectory: /home/" + name + "\nloginShell: /bin/sh\n\n";
}

// An empty member leaves the memberUid line out altogether, as for "staff", which has no members.
std::string Group(const std::string &name, unsigned gid, const std::string &member)
{
    return "dn: cn=" + name + "@example.com,ou=groups,dc=example,dc=com\n"
           "objectClass: posixGroup\ncn: " + name + "@example.com\n"
           "gidNumber: " + std::to_string(gid) + "\n" +
           (member.empty() ? "" : "memberUid: " + member + "\n") + "\n";
}

bool Ran(const std::vector<std::string> &argv)
{
    std::string out;
    int ws = RunProgram(argv, &out);
    if (!WIFEXITED(ws) || WEXITSTATUS(ws) != 0) {
        ADD_FAILURE() << argv[0] << " failed (status " << ws << "): " << out;
        return false;
    }
    return true;
}

// Polls answer() for up to 10 s.
template <typename F> bool WaitFor(F answer)
{
    // 200 sleeps of 50 ms make the 10 s; the time answer() itself takes comes on top.
    for (int i = 0; i < 200; i++) {
        if (answer()) {
            return true;
        }
        struct timespec ts = {0, 50 * 1000 * 1000};
        nanosleep(&ts, nullptr);
    }
    return false;
}

}  // namespace

std::string LdapMissingProgram()
{
    for (const auto &p : kPrograms) {
        if (access(p[0], F_OK) != 0) {
            return std::string(p[0]) + " (package " + p[1] + ")";
        }
    }
    return "";
}

bool StartLdapDirectory()
{
    MkdirP(std::string(kDir) + "/db", 0700);
    WriteFile(std::string(kDir) + "/slapd.conf", kSlapdConf, 0600);
    WriteFile(std::string(kDir) + "/data.ldif",
              "dn: dc=example,dc=com\nobjectClass: dcObject\nobjectClass: organization\no: Example\ndc: example\n\n"
              "dn: ou=people,dc=example,dc=com\nobjectClass: organizationalUnit\nou: people\n\n"
              "dn: ou=groups,dc=example,dc=com\nobjectClass: organizationalUnit\nou: groups\n\n" +
                  Person("bob", 1000001) + Person("carol", 1000002) +
                  Group("administrators", 1000001, "bob@example.com") + Group("staff", 1000002, ""),
              0600);
    // slapadd writes the database files itself, so it has to finish before slapd opens them.
    if (!Ran({"/usr/sbin/slapadd", "-q", "-f", std::string(kDir) + "/slapd.conf", "-l",
              std::string(kDir) + "/data.ldif"})) {
        return false;
    }
    // Runs as root in the root's own process namespace: it ends with it.
    if (!Ran({"/usr/sbin/slapd", "-f", std::string(kDir) + "/slapd.conf", "-h", kSocketUri})) {
        return false;
    }
    // slapd goes into the background, so its exit status does not show that it answers. A search
    // without a match also exits 0, hence the look for the number of "staff", the last entry
    // loaded.
    if (!WaitFor([] {
            std::string out;
            int ws = RunProgram({"/usr/bin/ldapsearch", "-x", "-LLL", "-H", kSocketUri, "-b", "dc=example,dc=com",
                                 "(cn=staff@example.com)", "gidNumber"},
                                &out);
            return WIFEXITED(ws) && WEXITSTATUS(ws) == 0 && out.find("gidNumber: 1000002") != std::string::npos;
        })) {
        ADD_FAILURE() << "slapd does not answer on " << kSocketUri;
        return false;
    }
    // Written before nslcd starts, as the daemon reads it then. The uri is the constant slapd was
    // given to listen on, so the two cannot drift apart.
    WriteFile("/etc/nslcd.conf",
              std::string("uid root\ngid root\nuri ") + kSocketUri + "\nbase dc=example,dc=com\n", 0600);
    // With "files" first, a local account wins over a directory entry of the same name.
    WriteFile("/etc/nsswitch.conf", "passwd: files ldap\ngroup: files ldap\nshadow: files\n", 0644);
    MkdirP("/var/run/nslcd", 0755);
    if (!Ran({"/usr/sbin/nslcd"})) {
        return false;
    }
    // This lookup passes through nsswitch.conf, the "ldap" library, nslcd and slapd, so an answer
    // proves the whole chain.
    if (!WaitFor([] { return getgrnam("staff@example.com") != nullptr; })) {
        ADD_FAILURE() << "nslcd does not answer for staff@example.com";
        return false;
    }
    return true;
}

}  // namespace orvatest
