#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "log_internal.h"

using namespace orva::log;

extern "C" int ORVALogConfCreate(void)
{
    // The open and the lock share one count of retries.
    int nRetry = 0;
    int fd;
    while ((fd = open(ORVA_LOG_CONF, O_RDWR | O_CREAT | O_CLOEXEC, 0600)) < 0) {
        if (nRetry++ == kRetries) {
            syslog(LOG_ERR, "open file lock failed");
            return -1;
        }
        sleep(1);
    }
    // Mode 0600 whatever the caller's umask.
    fchmod(fd, 0600);
    FILE *fp = fdopen(fd, "w+");
    if (fp == nullptr) {
        syslog(LOG_ERR, "Failed to transfer file description into fd");
        close(fd);
        return -1;
    }
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (nRetry++ >= kRetries) {
            syslog(LOG_ERR, "log file lock failed");
            fclose(fp);
            return -1;
        }
    }
    static const char *const s_aszLine[][2] = {
        {"syslogfile", "\"/var/log/orvasys.log\""},      {"syslogfilesize_MAX", nullptr},
        {"manlogfile", "\"/var/log/orvaman1.log\""},     {"manlogfilesize_MAX", nullptr},
        {"connlogfile", "\"/var/log/orvaconn.log\""},    {"connlogfilesize_MAX", nullptr},
        {"bkplogfile", "\"/var/log/orvabackup.log\""},   {"bkplogfilesize_MAX", nullptr},
        {"copylogfile", "\"/var/log/orvacopy.log\""},    {"copylogfilesize_MAX", nullptr},
        {"netbkplogfile", "\"/var/log/orvanetbkp.log\""}, {"netbkplogfilesize_MAX", nullptr},
        {"surlogfile", "\"/var/log/orvasur.log\""},      {"surlogfilesize_MAX", nullptr},
    };
    bool fOk = true;
    for (const auto &line : s_aszLine) {
        int n = line[1] != nullptr ? fprintf(fp, "%s\t=\t%s\n", line[0], line[1])
                                   : fprintf(fp, "%s\t=\t\"%d\"\n", line[0], 65536);
        if (n < 0) {
            fOk = false;
            break;
        }
    }
    fOk = fflush(fp) == 0 && fOk;
    flock(fd, LOCK_UN);
    fOk = fclose(fp) == 0 && fOk;
    return fOk ? 0 : -1;
}
