// novator: the upgrade tool. Prints its usage, checks the system on the disk,
// runs the configuration upgrade of a boot event, or runs a whole upgrade
// from an unpacked upgrade directory.
#include <endian.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "novator/updt.h"
#include "orva/errcheck.h"
#include "orva/model.h"
#include "orva/mtd.h"
#include "orva/volume.h"

namespace {

const char *const kUsage[] = {
    "novator [-h] [[-g][-v vol][-x]] [[-c before_network_start|before_service_start][-p version file]] [-d vol]",
    " -g: for group update",
    " -c: Do configuration upgrade",
    " -p: version file path for '-c' option ",
    " -v: specify an avaible volume for upgrade task.",
    " -x: decompress hda1.tgz to OrvaUpgrade.tar, default to mv hda1.tgz to OrvaUpgrade.tar.gz",
    " -d: specify an nov@tor path and check version of system on disk.",
};

struct Options {
    int fRepair = 0;
    int fConfig = 0;
    int fDisk = 0;
    char szEvent[64] = {0};
    char szVersionFile[128] = {0};
    // The last of -v, -r and -d whole: the disk check gets the directory
    // uncut, the run the volume as gszVolume keeps it.
    char szVolume[PATH_MAX] = {0};
    char cVolume = 0;  // the option that gave it
};

void PrintUsage()
{
    puts("novator: the system upgrade tool");
    for (const char *szLine : kUsage) {
        puts(szLine);
    }
}

// Reads the options: 0, 1 after -h, -1 for a bad option.
int ParseOptions(int argc, char **argv, Options *pOpt)
{
    int c;
    while ((c = getopt(argc, argv, "hgxv:r:c:p:d:")) != -1) {
        switch (c) {
        case 'h':
            PrintUsage();
            return 1;
        case 'g':
            gfGroup = 1;
            break;
        case 'x':
            break;  // the archive is always moved, never extracted
        case 'v':
        case 'r':
        case 'd':
            if (strlen(optarg) >= sizeof(pOpt->szVolume)) {
                ORVA_LOG("novator: path too long for option [%c]", c);
                return -1;
            }
            snprintf(pOpt->szVolume, sizeof(pOpt->szVolume), "%s", optarg);
            snprintf(gszVolume, sizeof(gszVolume), "%s", optarg);
            pOpt->cVolume = static_cast<char>(c);
            pOpt->fRepair |= c == 'r';
            pOpt->fDisk |= c == 'd';
            break;
        case 'c':
            pOpt->fConfig = 1;
            snprintf(pOpt->szEvent, sizeof(pOpt->szEvent), "%s", optarg);
            break;
        case 'p':
            snprintf(pOpt->szVersionFile, sizeof(pOpt->szVersionFile), "%s", optarg);
            break;
        default:
            ORVA_LOG("novator: invalid option [%c]", c);
            return -1;
        }
    }
    // getopt stops at the first word that is not an option: whatever follows
    // it would be dropped unseen, and the run would go on without it.
    if (optind < argc) {
        ORVA_LOG("novator: invalid option [%s]", argv[optind]);
        return -1;
    }
    return 0;
}

// The staged archive and packages belong on a volume: "/volume" (or
// "/volumeX", "/volumeUSB", "/volumeSATA") and its number, a real folder, and
// a mount point of its own. Anything else ("/etc", "/volume1/../etc", a folder
// under "/tmp", "/volume2" as a link) would receive them.
bool IsMountedVolume(const char *szVolume)
{
    ORVAVOLPATH volPath;
    if (strlen(szVolume) <= strlen("/volume") || strchr(szVolume + 1, '/') != nullptr ||
        ORVAVolumePathParse(szVolume, &volPath) != 1) {
        return false;
    }
    struct stat stVolume;
    struct stat stRoot;
    return lstat(szVolume, &stVolume) == 0 && S_ISDIR(stVolume.st_mode) && stat("/", &stRoot) == 0 &&
           stVolume.st_dev != stRoot.st_dev;
}

void PickFlashLayout()
{
    gfJunior = ORVAIsJuniorModel();
    const PATCHINFO *pTemplate = gfJunior ? gPatchInfoJunior : gPatchInfoNormal;
    const UPDTPARTDEV *pDevices = gfJunior ? gPartDevJunior : gPartDevNormal;
    gnPatchInfo = gfJunior ? UPDT_JUNIOR_LAYOUT_COUNT : UPDT_NORMAL_LAYOUT_COUNT;
    snprintf(gszDevMtdPartition, sizeof(gszDevMtdPartition), "%s", gfJunior ? "/dev/mtd5" : "/dev/mtd7");
    // Each template is followed by its end row.
    memcpy(gPatchInfo, pTemplate, sizeof(PATCHINFO) * (gnPatchInfo + 1));
    memcpy(gPartDev, pDevices, sizeof(UPDTPARTDEV) * (gnPatchInfo + 1));
    if (gfJunior) {
        ORVA_LOG("This is junior, gszDevMtdPartition=[%s]", gszDevMtdPartition);
    } else {
        ORVA_LOG("This is not junior, gszDevMtdPartition=[%s]", gszDevMtdPartition);
    }
}

// The upgrade directory: the folder of the program, else "upd@te" on the
// volume.
void FindUpgradeDir(const char *szProgram)
{
    const char *pSlash = strrchr(szProgram, '/');
    if (pSlash == nullptr) {
        snprintf(gszUpdDir, sizeof(gszUpdDir), "%s/upd@te", gszVolume);
    } else if (pSlash == szProgram) {
        snprintf(gszUpdDir, sizeof(gszUpdDir), "/");  // a program at the top of the tree
    } else {
        int cch = static_cast<int>(pSlash - szProgram);
        snprintf(gszUpdDir, sizeof(gszUpdDir), "%.*s", cch, szProgram);
    }
}

struct Run {
    char cStage = 'A';
    int status = 0;
    ORVA_FIS_RECORD *pRecords = nullptr;
    int nRecords = 0;
    char szMtu[16] = {0};
    int fMtuChanged = 0;
    bool fFlashWriting = false;  // the flash writing or a later stage was reached
};

void Progress(Run *pRun, char cStage, int percent)
{
    if (percent == 0) {
        pRun->cStage = cStage;
    }
    UPDTSetProgress(cStage, percent);
}

int ReadFlashDirectory(Run *pRun)
{
    int cbSize = 0;
    if (ORVAMTDGetPartitionInfo(gszDevMtdPartition, nullptr, 0, &cbSize) < 0) {
        ORVA_LOG("fail to get partition info");
        return 18;
    }
    pRun->pRecords = static_cast<ORVA_FIS_RECORD *>(malloc(cbSize > 0 ? static_cast<size_t>(cbSize) : 1));
    if (pRun->pRecords == nullptr) {
        ORVA_LOG("malloc fail, errno = %d, %s", errno, strerror(errno));
        return 16;
    }
    int n = ORVAMTDGetPartitionInfo(gszDevMtdPartition, pRun->pRecords, cbSize, &cbSize);
    if (n < 0) {
        ORVA_LOG("fail to get partition info");
        return 18;
    }
    pRun->nRecords = n;
    ORVA_LOG("number of partitions = [%d]", n);
    for (int i = 0; i < n; ++i) {
        const ORVA_FIS_RECORD *pRecord = &pRun->pRecords[i];
        ORVA_LOG("[%.*s]  0x%08lX  0x%08lX  0x%08lX\n", ORVA_FIS_NAME_SIZE, pRecord->name,
                 static_cast<unsigned long>(be32toh(pRecord->flash_base)),
                 static_cast<unsigned long>(be32toh(pRecord->size)),
                 static_cast<unsigned long>(be32toh(pRecord->data_length)));
    }
    return 0;
}

// Steps 3 to 15 of the run: 0, or the exit status of the failed stage.
int UpgradeStages(Run *pRun, const Options &opt, const char *szProgram, int fSkipFlash)
{
    FindUpgradeDir(szProgram);
    if (chdir(gszUpdDir) != 0) {
        ORVA_LOG("fail to chdir, errno = %d, %s", errno, strerror(errno));
        return 3;
    }
    if (getcwd(gszUpdDir, sizeof(gszUpdDir)) == nullptr) {
        ORVA_LOG("fail to chdir, errno = %d, %s", errno, strerror(errno));
        return 3;
    }
    Progress(pRun, 'A', 10);

    // The archive and packages go onto the volume last: a volume that is not
    // there fails the run now, before the flash is backed up and rewritten
    // only to be rolled back.
    struct stat st;
    int errVolume = stat(gszVolume, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    if (errVolume != 0) {
        ORVA_LOG("the volume [%s] is not a directory (errno = %d)", gszVolume, errVolume);
        ORVA_LOG("Fail to move/extract hda1 and packages!!");
        return 26;
    }
    if (!IsMountedVolume(gszVolume)) {
        ORVA_LOG("the volume [%s] is not a mounted volume", gszVolume);
        ORVA_LOG("Fail to move/extract hda1 and packages!!");
        return 26;
    }

    PATCHVERSION version = {};
    const bool fAnalyze = !gfGroup && !opt.fRepair;
    if (fAnalyze) {
        int status = UPDTAnalyzePatch(gfNetInstall, &version);
        if (status != 0) {
            ORVA_LOG("fail to analyze, error = %d, %s", status, strerror(errno));
            return status;
        }
        Progress(pRun, 'A', 100);
    }

    pRun->fMtuChanged = UPDTResetMTU(pRun->szMtu, sizeof(pRun->szMtu));
    if (UPDTAllocMtdBuffer() < 0) {
        return 23;
    }
    Progress(pRun, 'P', 0);
    if (ORVARedBootUpdCheckAndApply() != 0) {
        ORVA_LOG("fail to check if the uboot update is needed");
        return 19;
    }

    if (!fSkipFlash) {
        int status = ReadFlashDirectory(pRun);
        if (status != 0) {
            return status;
        }
        Progress(pRun, 'P', 10);
        if (UPDTInitPatchInfo(pRun->pRecords, pRun->nRecords) < 0) {
            ORVA_LOG("fail to initialize patch info ");
            return 19;
        }
        Progress(pRun, 'P', 20);
        if (!gfGroup) {
            if (UPDTBackupOldPartition(pRun->pRecords, pRun->nRecords) < 0) {
                ORVA_LOG("fail to backup old patch info ");
                return 15;
            }
        }
        Progress(pRun, 'P', 60);
        pRun->fFlashWriting = true;
        if (UPDTDoPatch(pRun->pRecords, pRun->nRecords) < 0) {
            ORVA_LOG("fail to patch new binaries!!");
            return 20;
        }
        Progress(pRun, 'P', 100);
    }

    Progress(pRun, 'C', 0);
    pRun->fFlashWriting = true;
    if (UPDTMovePackage(gszUpdDir, gszVolume, &version, 0) < 0) {
        ORVA_LOG("Fail to move/extract hda1 and packages!!");
        return 26;
    }
    if (fAnalyze) {
        UPDTBackupImageForMigration();
    }
    if (!gfNetInstall) {
        UPDTConfigUpgrade("/etc.defaults/VERSION", "all", 0);
    }
    Progress(pRun, 'C', 100);
    Progress(pRun, 'R', 0);
    ORVA_LOG("Congratulation!! The update has been completed!!");
    UPDTWriteLog("Congratulation!! The update has been completed!!");
    return 0;
}

int UpgradeRun(const Options &opt, const char *szProgram, int fSkipFlash)
{
    Run run;
    if (!fSkipFlash) {
        PickFlashLayout();
    }
    int fdStart = open(".", O_RDONLY | O_CLOEXEC);
    if (fdStart < 0) {
        ORVA_LOG("fail to open current directory. errno=%d, %s", errno, strerror(errno));
        run.status = 1;
    } else {
        run.status = UpgradeStages(&run, opt, szProgram, fSkipFlash);

        // A failure of the flash writing or of the move puts the old
        // partitions back; the backup goes only once nothing needs it.
        const bool fRollBack = run.fFlashWriting && (run.status == 20 || run.status == 26);
        bool fKeepBackup = !(run.status == 0 || fRollBack);
        if (fRollBack && !gfGroup && run.pRecords != nullptr && UPDTRollBack(run.pRecords, run.nRecords) < 0) {
            ORVA_LOG("UPDTRollBack() fail");
            // The backup is the only copy of the old partitions now.
            char szText[512];
            snprintf(szText, sizeof(szText),
                     "Failed to restore the flash partitions. Their backup is kept in %s/%s.", gszUpdDir,
                     UPDT_BACKUP_DIR);
            UPDTWriteLog(szText);
            UPDTSetMessage(UPDT_MESSAGE_KEY, szText);
            fKeepBackup = true;
        }
        if (!fKeepBackup) {
            UPDTRemoveBackupDir();
        }
        if (UPDTFreeMtdBuffer() < 0) {
            run.status = 23;
        }
        if (run.fMtuChanged) {
            UPDTRestoreMTU(run.szMtu);
        }
        free(run.pRecords);
        if (fchdir(fdStart) != 0) {
            run.status = 2;
        }
        close(fdStart);
    }

    if (run.status != 0) {
        char szText[128];
        snprintf(szText, sizeof(szText), "Failed to accomplish the update! (errno = %d)", run.status);
        ORVA_LOG("%s", szText);
        UPDTWriteLog(szText);
    }
    UPDTSetProgress(run.cStage, -run.status);
    return run.status;
}

}  // namespace

int main(int argc, char **argv)
{
    int fSkipFlash = ORVAModelFlashSkipCheck();
    ORVA_LOG("Start of the novator...");
    UPDTSetProgress('A', 0);
    UPDTTrimLog();
    UPDTWriteLog("Start of the update...");
    snprintf(gszVolume, sizeof(gszVolume), "%s", "/volume1");

    Options opt;
    int ret = ParseOptions(argc, argv, &opt);
    if (ret != 0) {
        return ret < 0 ? -1 : 0;
    }
    gfNetInstall = access("/initrd", F_OK) != 0 ? 1 : 0;
    if (opt.fDisk) {
        return UPDTCheckDiskVersion(opt.szVolume, gfNetInstall);
    }
    if (opt.fConfig) {
        return UPDTConfigUpgrade(opt.szVersionFile, opt.szEvent, 1);
    }
    // gszVolume keeps 31 characters: a longer volume would be cut to another
    // folder, an empty one would put the staged files under "/".
    if (opt.cVolume != 0 && (opt.szVolume[0] == '\0' || strlen(opt.szVolume) >= sizeof(gszVolume))) {
        ORVA_LOG("novator: invalid volume [%s] of option [%c]", opt.szVolume, opt.cVolume);
        return -1;
    }
    return UpgradeRun(opt, argc > 0 ? argv[0] : "", fSkipFlash);
}
