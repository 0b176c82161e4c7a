/*
 * Brings up a throwaway Kerberos KDC with the system's own programs. StartKdc writes the profiles
 * under kDir, then runs three tools through RunKdcTool: one creates the database, one adds the
 * principal, one starts the daemon. Each step needs what the one before left on disk, so the first
 * failure ends the sequence. Answers88 is then polled until the daemon takes connections.
 * KdcMissingProgram touches nothing and can be asked beforehand.
 */
#include "sandbox/kdc_harness.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <vector>

#include <gtest/gtest.h>

#include "sandbox/harness.h"

namespace orvatest {

namespace {

const char kDir[] = "/tmp/kdc";

// Pairs of program path and package; when several are missing, the first in this order is
// reported.
const char *const kPrograms[][2] = {
    {"/usr/sbin/krb5kdc", "krb5-kdc"},
    {"/usr/sbin/kdb5_util", "krb5-kdc"},
    {"/usr/sbin/kadmin.local", "krb5-admin-server"},
    {"/usr/bin/kinit", "krb5-user"},
    {"/usr/bin/klist", "krb5-user"},
};

// Runs argv with the KDC's own profiles and input on standard input; true
// on exit status 0.
bool RunKdcTool(const std::vector<std::string> &argv, const std::string &input)
{
    // Close-on-exec leaves the tool only the copy on descriptor 0. If it inherited the write end
    // too, its input would never end.
    int rgfd[2];
    if (pipe2(rgfd, O_CLOEXEC) != 0) {
        return false;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(rgfd[0], 0);
        const int fdNull = open("/dev/null", O_WRONLY);
        dup2(fdNull, 1);
        // Set in the child alone, so the test process keeps its own Kerberos environment.
        setenv("KRB5_KDC_PROFILE", "/tmp/kdc/kdc.conf", 1);
        setenv("KRB5_CONFIG", "/tmp/kdc/krb5.conf", 1);
        std::vector<char *> rgsz;
        for (const std::string &arg : argv) {
            rgsz.push_back(const_cast<char *>(arg.c_str()));
        }
        rgsz.push_back(nullptr);
        execv(rgsz[0], rgsz.data());
        // Reached only when execv fails; 127 then shows up as a failed tool in the parent.
        _exit(127);
    }
    close(rgfd[0]);
    (void)!write(rgfd[1], input.data(), input.size());
    // Closing before the wait gives the tool its end of input; the other way round, a tool reading
    // to the end would block both.
    close(rgfd[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ADD_FAILURE() << argv[0] << " failed, status " << status;
        return false;
    }
    return true;
}

bool Answers88()
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(88);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool fOk = connect(fd, reinterpret_cast<sockaddr *>(&sa), sizeof(sa)) == 0;
    close(fd);
    return fOk;
}

}  // namespace

std::string KdcMissingProgram()
{
    for (const auto &prog : kPrograms) {
        if (access(prog[0], X_OK) != 0) {
            return prog[1];
        }
    }
    return "";
}

bool StartKdc(const std::string &realm, const std::string &principal, const std::string &password)
{
    const std::string dir = kDir;
    MkdirP(dir, 0700);
    WriteFile(dir + "/kdc.conf",
              "[kdcdefaults]\n kdc_ports = 88\n kdc_tcp_ports = 88\n[realms]\n " + realm + " = {\n"
              "  database_name = " + dir + "/principal\n  key_stash_file = " + dir + "/stash\n"
              "  acl_file = " + dir + "/kadm5.acl\n  kdc_ports = 88\n  kdc_tcp_ports = 88\n }\n"
              "[logging]\n kdc = FILE:" + dir + "/kdc.log\n",
              0600);
    // An empty list names no administrator. kadmin.local needs none, as it works on the database
    // directly.
    WriteFile(dir + "/kadm5.acl", "", 0600);
    WriteFile(dir + "/krb5.conf",
              "[libdefaults]\n default_realm = " + realm + "\n[realms]\n " + realm + " = {\n  kdc = 127.0.0.1\n }\n", 0644);
    // The master key only guards this throwaway database.
    if (!RunKdcTool({"/usr/sbin/kdb5_util", "create", "-s", "-r", realm, "-P", "test-master-key"}, "") ||
        !RunKdcTool({"/usr/sbin/kadmin.local", "-r", realm, "-q", "addprinc " + principal},
                    password + "\n" + password + "\n") ||
        !RunKdcTool({"/usr/sbin/krb5kdc", "-P", dir + "/kdc.pid"}, "")) {
        return false;
    }
    // 200 tries with 25 ms between them: about 5 s before giving up.
    for (int i = 0; i < 200; i++) {
        if (Answers88()) {
            return true;
        }
        struct timespec ts = {0, 25 * 1000 * 1000};
        nanosleep(&ts, nullptr);
    }
    ADD_FAILURE() << "krb5kdc does not answer on 127.0.0.1:88";
    return false;
}

}  // namespace orvatest
