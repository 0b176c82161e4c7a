#include <stdio.h>
#include <sys/wait.h>

#include "flash_internal.h"

// The paths checksummed are the tool's own (a flash device, its scratch
// copy), so the fixed command line may go through the shell of popen.
extern "C" int UPDTGetChecksum(const char *szPath, char *szChecksum, char *szSize)
{
    if (szPath == nullptr || szChecksum == nullptr || szSize == nullptr) {
        return -1;
    }
    char szCmd[256];
    if (snprintf(szCmd, sizeof(szCmd), "%s %s", "/usr/bin/cksum", szPath) >= static_cast<int>(sizeof(szCmd))) {
        syslog(LOG_ERR, "Fail to get checksum of %s\n", szPath);
        return -1;
    }
    FILE *fp = popen(szCmd, "r");
    if (fp == nullptr) {
        syslog(LOG_ERR, "Fail to get checksum of %s\n", szPath);
        return -1;
    }
    char szSum[16] = {0};
    char szCount[16] = {0};
    int cWords = fscanf(fp, "%15s %15s", szSum, szCount);
    int ws = pclose(fp);
    // A checksum that was not printed is no checksum: comparing it would
    // decide on nothing.
    if (cWords != 2 || ws == -1 || !WIFEXITED(ws) || WEXITSTATUS(ws) != 0) {
        syslog(LOG_ERR, "Fail to get checksum of %s\n", szPath);
        return -1;
    }
    memcpy(szChecksum, szSum, sizeof(szSum));
    memcpy(szSize, szCount, sizeof(szCount));
    return 0;
}
