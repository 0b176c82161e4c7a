/*
 * Finds the SFTP processes by their command lines under /proc and signals each match. Processes
 * may end during the scan, so one that cannot be opened is logged and skipped, and only a failed
 * glob gives -1.
 */
#include <glob.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ftputil_internal.h"
#include "orva/errcheck.h"

extern "C" int SFTPHupProcesses(void)
{
    glob_t gl;
    memset(&gl, 0, sizeof(gl));
    const int ret = glob("/proc/[0-9]*/cmdline", 0, nullptr, &gl);
    if (ret != 0) {
        ORVA_LOG("Failed to glob. err=%d", ret);
        globfree(&gl);
        return -1;
    }
    for (size_t i = 0; i < gl.gl_pathc; ++i) {
        const char *szPath = gl.gl_pathv[i];
        FILE *fp = fopen(szPath, "re");
        if (fp == nullptr) {
            ORVA_LOG("Failed to fopen [%s]. err=%m", szPath);
            continue;
        }
        // The arguments are NUL-separated: the tests below see the first.
        char szLine[1024];
        const size_t cb = fread(szLine, 1, sizeof(szLine) - 1, fp);
        fclose(fp);
        szLine[cb] = '\0';
        szLine[strcspn(szLine, "\n")] = '\0';
        if (strncmp(szLine, "sftpd:", 6) != 0 || strstr(szLine, "internal-sftp") == nullptr) {
            continue;
        }
        // strtol stops at the slash after the digits: "/proc/812/cmdline" gives 812.
        const long pid = strtol(szPath + strlen("/proc/"), nullptr, 10);
        // A pid of 0 would make kill signal the caller's own process group.
        if (pid > 0) {
            kill(static_cast<pid_t>(pid), SIGHUP);  // may have ended meanwhile
        }
    }
    globfree(&gl);
    return 0;
}
