// Backup job files: the reader of each kind on any text, and one job
// written back by name. Input: a selector byte (kind, write-back), then the
// file. The host (name and card 0) is laid once, as the records need it.
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "sdk/backup/bkpconf/bkpconf_internal.h"
#include "fuzz_support.h"
#include "orva/bkpconf.h"

extern char **environ;

namespace {

const char *const kConfOf[] = {ORVA_NETBKP_JOB_CONF, ORVA_LOCALBKP_JOB_CONF, ORVA_S3BKP_JOB_CONF};

void Must(bool f, const char *szWhat)
{
    if (!f) {
        perror(szWhat);
        abort();
    }
}

void Ip(const char *const *argv)
{
    pid_t pid;
    Must(posix_spawn(&pid, "/usr/sbin/ip", nullptr, nullptr, const_cast<char *const *>(argv), environ) == 0, "ip");
    int ws = 0;
    Must(waitpid(pid, &ws, 0) == pid && WIFEXITED(ws) && WEXITSTATUS(ws) == 0, "ip");
}

std::string ReadAll(const char *szPath)
{
    std::string s;
    int fd = open(szPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return s;
    }
    char rgBuf[4096];
    ssize_t n;
    while ((n = read(fd, rgBuf, sizeof(rgBuf))) > 0) {
        s.append(rgBuf, static_cast<size_t>(n));
    }
    close(fd);
    return s;
}

const char *NameOf(int kind, void *p)
{
    switch (kind) {
    case ORVA_BKP_TYPE_NET:
        return static_cast<ORVANETBKPCONF *>(p)->szName;
    case ORVA_BKP_TYPE_LOCAL:
        return static_cast<ORVALOCALBKPCONF *>(p)->szName;
    default:
        return static_cast<ORVANETBKPS3CONF *>(p)->szName;
    }
}

int SetOne(int kind, const char *szOld, void *p)
{
    switch (kind) {
    case ORVA_BKP_TYPE_NET:
        return ORVANetBkpConfSetOne(szOld, static_cast<ORVANETBKPCONF *>(p));
    case ORVA_BKP_TYPE_LOCAL:
        return ORVALocalBkpConfSetOne(szOld, static_cast<ORVALOCALBKPCONF *>(p));
    default:
        return ORVANetBkpS3ConfSetOne(szOld, static_cast<ORVANETBKPS3CONF *>(p));
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    orvafuzz::RequireRoot();
    // One up interface with its static settings, and a host name.
    Must(unshare(CLONE_NEWNET) == 0, "unshare");
    Must(mount("sysfs", "/sys", "sysfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) == 0, "sysfs");
    const char *const rgAdd[] = {"ip", "link", "add", "eth0", "type", "veth", "peer", "name", "eth0p", nullptr};
    const char *const rgMac[] = {"ip", "link", "set", "dev", "eth0", "address", "02:00:00:0a:bc:de", nullptr};
    const char *const rgUp[] = {"ip", "link", "set", "dev", "eth0", "up", nullptr};
    Ip(rgAdd);
    Ip(rgMac);
    Ip(rgUp);
    mkdir("/etc/sysconfig", 0755);
    mkdir("/etc/sysconfig/network-scripts", 0755);
    const char szIfcfg[] = "DEVICE=eth0\nBOOTPROTO=static\nIPADDR=10.1.0.5\nNETMASK=255.255.255.0\n";
    orvafuzz::WriteWhole("/etc/sysconfig/network-scripts/ifcfg-eth0", szIfcfg, sizeof(szIfcfg) - 1);
    Must(sethostname("box7.local", 10) == 0, "sethostname");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    orvafuzz::Input in(pData, cb);
    const uint8_t sel = in.Byte();
    const int kind = sel % 3;
    const std::string text = in.Rest();
    const char *szFile = kConfOf[kind];
    orvafuzz::WriteWhole(szFile, text.data(), text.size());

    void **pp = reinterpret_cast<void **>(1);
    const int n = BackupIConfGetAllFile(szFile, kind, &pp);
    if (n < 0 || (n == 0) != (pp == nullptr)) {
        abort();  // any text reads (the host is there), nothing dangles
    }
    for (int i = 0; i < n; i++) {
        const char *szName = pp[i] != nullptr ? NameOf(kind, pp[i]) : nullptr;
        if (szName == nullptr || szName[0] == '\0' || strlen(szName) >= ORVA_BKP_NAME_SIZE) {
            abort();
        }
    }

    // One job written back by its name: a failure leaves the file as it was;
    // a success leaves a job of that name to read.
    if (n > 0 && (sel & 0x80)) {
        void *p = pp[(sel >> 2) % n];
        const std::string name = NameOf(kind, p);
        if (SetOne(kind, name.c_str(), p) != 0) {
            if (ReadAll(szFile) != text) {
                abort();
            }
        } else {
            void **ppAfter = nullptr;
            const int nAfter = BackupIConfGetAllFile(szFile, kind, &ppAfter);
            bool fFound = false;
            for (int i = 0; i < nAfter; i++) {
                fFound = fFound || name == NameOf(kind, ppAfter[i]);
            }
            ORVABackupConfFreeAll(ppAfter, nAfter, kind);
            if (!fFound) {
                abort();
            }
        }
    }
    ORVABackupConfFreeAll(pp, n, kind);
    return 0;
}
