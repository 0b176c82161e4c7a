#include <stdio.h>
#include <syslog.h>
#include <unistd.h>

#include "log_internal.h"
#include "orva/file.h"

using namespace orva::log;

extern "C" int ORVALogConfCreate(void)
{
    // Through the safe rewrite: a cut leaves the old file or none, never an
    // empty or half-written one that would be taken for the settings.
    // Writers that race here write the same lines; the last rename wins.
    OLIBFILEREWRITE rw;
    int nRetry = 0;
    while (OLIBCFileRewriteBegin(&rw, ORVA_LOG_CONF, nullptr) != 0) {
        if (nRetry++ == kRetries) {
            syslog(LOG_ERR, "open file lock failed");
            return -1;
        }
        sleep(1);
    }
    rw.mode = 0600;  // whatever the caller's umask or the file it replaces
    static const char *const s_aszLine[][2] = {
        {"syslogfile", "\"/var/log/orvasys.log\""},      {"syslogfilesize_MAX", nullptr},
        {"manlogfile", "\"/var/log/orvaman1.log\""},     {"manlogfilesize_MAX", nullptr},
        {"connlogfile", "\"/var/log/orvaconn.log\""},    {"connlogfilesize_MAX", nullptr},
        {"bkplogfile", "\"/var/log/orvabackup.log\""},   {"bkplogfilesize_MAX", nullptr},
        {"copylogfile", "\"/var/log/orvacopy.log\""},    {"copylogfilesize_MAX", nullptr},
        {"netbkplogfile", "\"/var/log/orvanetbkp.log\""}, {"netbkplogfilesize_MAX", nullptr},
        {"surlogfile", "\"/var/log/orvasur.log\""},      {"surlogfilesize_MAX", nullptr},
    };
    for (const auto &line : s_aszLine) {
        int n = line[1] != nullptr ? fprintf(rw.fpOut, "%s\t=\t%s\n", line[0], line[1])
                                   : fprintf(rw.fpOut, "%s\t=\t\"%d\"\n", line[0], 65536);
        if (n < 0) {
            OLIBCFileRewriteAbort(&rw);
            return -1;
        }
    }
    return OLIBCFileRewriteCommit(&rw) == 0 ? 0 : -1;
}
