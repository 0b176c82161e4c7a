/*
 * Saves the content of each partition in the flash directory to its own file in a fresh backup
 * folder below gszUpdDir. The folder is emptied and created first, then the records are copied
 * with dd in their order. The first record without a device or with a failed dd ends the backup
 * with -1 and leaves the files made so far.
 */
#include <stdio.h>

#include "flash_internal.h"

extern "C" int UPDTBackupOldPartition(const ORVA_FIS_RECORD *pRecords, int nRecords)
{
    if (pRecords == nullptr || nRecords <= 0) {
        UPDT_FUNC_LOG("parameter error ");
        return -1;
    }
    char szDir[512];
    snprintf(szDir, sizeof(szDir), "%s/%s", gszUpdDir, UPDT_BACKUP_DIR);
    // This text is only logged. The commands run from separate arguments without a shell.
    char szCmd[1280];
    snprintf(szCmd, sizeof(szCmd), "/bin/rm -rf %s/%s; /bin/mkdir -p %s/%s", gszUpdDir, UPDT_BACKUP_DIR, gszUpdDir,
             UPDT_BACKUP_DIR);
    syslog(LOG_ERR, "szCmd=[%s]", szCmd);
    // A folder left from an earlier run goes first; only a failed creation
    // stops the backup.
    char szRmText[640];
    snprintf(szRmText, sizeof(szRmText), "/bin/rm -rf %s", szDir);
    UPDTExecuteArgv(szRmText, "/bin/rm", "-rf", szDir, nullptr);
    char szMkdirText[640];
    snprintf(szMkdirText, sizeof(szMkdirText), "/bin/mkdir -p %s", szDir);
    if (UPDTExecuteArgv(szMkdirText, "/bin/mkdir", "-p", szDir, nullptr) != 0) {
        return -1;
    }

    char szName[ORVA_FIS_NAME_SIZE + 1];
    for (int i = 0; i < nRecords; i++) {
        updt::FisName(&pRecords[i], szName);
        const char *szDevice = SzUPDTGetDeviceByName(szName);
        if (szDevice == nullptr) {
            UPDT_FUNC_LOG("fail to get device path");
            return -1;
        }
        char szIf[64];
        char szOf[640];
        snprintf(szIf, sizeof(szIf), "if=%s", szDevice);
        // A name with a space, such as RedBoot Config, stays within one argument and gives the
        // file mtd_RedBoot Config.
        snprintf(szOf, sizeof(szOf), "of=%s/mtd_%s", szDir, szName);
        snprintf(szCmd, sizeof(szCmd), "/bin/dd if=\"%s\" of=\"%s/%s/mtd_%s\" bs=16384", szDevice, gszUpdDir,
                 UPDT_BACKUP_DIR, szName);
        UPDT_FUNC_LOG("command=[%s]", szCmd);
        if (UPDTExecuteArgv(szCmd, "/bin/dd", szIf, szOf, "bs=16384", nullptr) != 0) {
            return -1;
        }
        // Progress is written after the copy: 30 for the first record, 40 for the third.
        UPDTSetProgress('P', 30 + 5 * i);
    }
    return 0;
}
