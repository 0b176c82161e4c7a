/*
 * Counts FTP daemons in two steps: a process listing supplies candidate pids, then each one's comm
 * file is compared with the exact name.
 */
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "orva/proc.h"
#include "service_internal.h"

namespace orva::service {

int FtpdCount()
{
    int32_t rgPids[256];
    const int cFound = OLIBCProcPs("ftpd", rgPids, 256);
    if (cFound < 0) {
        return -1;
    }
    // The count found may exceed the array: 300 matches mean 256 pids are examined.
    const int cPids = cFound < 256 ? cFound : 256;
    int cFtpd = 0;
    for (int i = 0; i < cPids; ++i) {
        if (rgPids[i] <= 0 || rgPids[i] == getpid()) {
            continue;
        }
        char szPath[64];
        snprintf(szPath, sizeof(szPath), "/proc/%d/comm", static_cast<int>(rgPids[i]));
        FILE *fp = fopen(szPath, "re");
        if (fp == nullptr) {
            continue;  // ended meanwhile
        }
        char szComm[64] = "";
        if (fgets(szComm, sizeof(szComm), fp) != nullptr) {
            // The kernel ends comm with a newline, which would make the comparison fail.
            szComm[strcspn(szComm, "\n")] = '\0';
            if (strcmp(szComm, "ftpd") == 0) {
                ++cFtpd;
            }
        }
        fclose(fp);
    }
    return cFtpd;
}

}  // namespace orva::service
