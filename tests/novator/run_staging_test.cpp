/*
 * Runs the staging step of an upgrade and the backup of boot images against real folders, then
 * judges them by the files, inodes, owners, modes, log lines and program calls left behind. The
 * staging tests lay out hda1.tgz and packages in an upgrade folder, call UPDTMovePackage and look
 * at OrvaUpgrade.tar.gz and OrvaUpgradePackages on the volume. The backup tests change into the
 * upgrade folder first, because they name the image files by relative path. A syslog mark is taken
 * before a call whose messages are searched, so that lines from earlier calls don't count. Tests
 * that loop over rows share one volume and remove their results at the end of a round, since the
 * next round creates the same names again.
 */
#include <errno.h>
#include <fcntl.h>
#include <glob.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>

#include "novator/updt.h"
#include "sandbox/disk_harness.h"
#include "sandbox/harness.h"
#include "sandbox/planted_harness.h"

using namespace orvatest;

namespace {

// Zero-initialised; its address serves as the non-null version argument. Passing nullptr in its
// place is a failure case of its own.
const PATCHVERSION kVersion = {};

// Sets the global volume path as well as making the folder, so that the global and the volume
// argument given to UPDTMovePackage name the same place. snprintf cuts a path that is too long for
// the buffer instead of writing past it.
void Volume(const char *szVolume)
{
    snprintf(gszVolume, sizeof(gszVolume), "%s", szVolume);
    MkdirP(szVolume);
}

// A private folder of copies left on the volume.
bool CopyFolderLeft()
{
    // The dot stands in the pattern because a wildcard doesn't match a leading dot.
    // "/volume1/.OrvaUpgrade.tar.gz.Ab12Cd" is found, while the staged
    // "/volume1/OrvaUpgrade.tar.gz" is not. glob returns 0 only when at least one name matches.
    glob_t g;
    const int ret = glob("/volume1/.Orva*", 0, nullptr, &g);
    globfree(&g);
    return ret == 0;
}

// Gives the inode of the name itself, as lstat doesn't follow a link, and 0 when the name can't be
// looked up. A rename within one file system keeps the number and a copy gets another, which is
// how a test tells the two apart.
ino_t Inode(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

}  // namespace

TEST(RunStaging, MovesArchiveAndPackagesOntoTheVolume)
{
    // Names with blanks and quotes stay single arguments.
    const char *szVolume = "/volume1/a \"b\" 'c'";
    // A shell would split this path at the blank and run what stands in $(x), so the files are
    // found only if the path reaches the programs as it is.
    const char *szUpdDir = "/volume1/upd@te $(x)";
    Volume(szVolume);
    WriteFile(std::string(szUpdDir) + "/hda1.tgz", "archive");
    WriteFile(std::string(szUpdDir) + "/packages/p1.spk", "package");
    // An archive already at the target must give way to the new one.
    WriteFile(std::string(szVolume) + "/OrvaUpgrade.tar.gz", "old archive");
    // The numbers have to be read before the call, because the source names are gone afterwards.
    const ino_t inoArchive = Inode(std::string(szUpdDir) + "/hda1.tgz");
    const ino_t inoPackage = Inode(std::string(szUpdDir) + "/packages/p1.spk");
    size_t mark = SyslogMark();
    EXPECT_EQ(UPDTMovePackage(szUpdDir, szVolume, &kVersion, 0), 0);
    EXPECT_EQ(ReadFile(std::string(szVolume) + "/OrvaUpgrade.tar.gz"), "archive");
    EXPECT_EQ(ReadFile(std::string(szVolume) + "/OrvaUpgradePackages/p1.spk"), "package");
    // Root's own files with one name in root's folders are moved, not copied.
    EXPECT_EQ(Inode(std::string(szVolume) + "/OrvaUpgrade.tar.gz"), inoArchive);
    EXPECT_EQ(Inode(std::string(szVolume) + "/OrvaUpgradePackages/p1.spk"), inoPackage);
    EXPECT_FALSE(FileExists(std::string(szUpdDir) + "/hda1.tgz"));
    EXPECT_FALSE(FileExists(std::string(szUpdDir) + "/packages"));
    // The text is compared whole, trailing blanks included. After a failed archive move the file
    // must not exist at all, so it also serves as a sign of how far the call got.
    EXPECT_EQ(ReadFile("/tmp/update.progress"), "C:70:      ");
    EXPECT_TRUE(SyslogHas(mark, "updt_move_package:<digits> Move hda1.tgz to OrvaUpgrade.tar.gz"));
}

// Neither the archive nor the packages folder is required. With an empty upgrade folder the call
// still returns 0 and writes the progress, and it creates neither staging name.
TEST(RunStaging, NothingToStageSucceeds)
{
    Volume("/volume1");
    MkdirP("/volume1/upd@te");
    EXPECT_EQ(UPDTMovePackage("/volume1/upd@te", "/volume1", &kVersion, 0), 0);
    EXPECT_EQ(ReadFile("/tmp/update.progress"), "C:70:      ");
    EXPECT_FALSE(FileExists("/volume1/OrvaUpgrade.tar.gz"));
    EXPECT_FALSE(FileExists("/volume1/OrvaUpgradePackages"));
}

// The old tar and the old packages folder stand on the volume before the call. That they are gone
// afterwards shows that a failure clears the staging names themselves, not just what the failed
// call put there.
TEST(RunStaging, AFailedMoveRemovesEveryStagedResult)
{
    Volume("/volume1");
    WriteFile("/volume1/upd@te/hda1.tgz", "archive");
    WriteFile("/volume1/OrvaUpgrade.tar", "old tar");
    WriteFile("/volume1/OrvaUpgradePackages/old.spk", "old");
    FakeProgram mv;
    mv.exitCode = 1;
    // With this program in place /bin/mv ends with status 1, so the failure comes from the exit
    // status and not from the files.
    InstallFakeProgram("/bin/mv", mv);
    size_t mark = SyslogMark();
    EXPECT_EQ(UPDTMovePackage("/volume1/upd@te", "/volume1", &kVersion, 0), -1);
    EXPECT_TRUE(SyslogHas(mark, "updt_move_package:<digits> UPDTExecute(/bin/mv -f /volume1/upd@te/hda1.tgz "
                                "/volume1/OrvaUpgrade.tar.gz) fail."));
    EXPECT_FALSE(FileExists("/volume1/OrvaUpgrade.tar"));
    EXPECT_FALSE(FileExists("/volume1/OrvaUpgradePackages"));
    EXPECT_FALSE(FileExists("/tmp/update.progress"));

    // A null argument removes the staged results too.
    WriteFile("/volume1/OrvaUpgrade.tar.gz", "staged");
    EXPECT_EQ(UPDTMovePackage("/volume1/upd@te", "/volume1", nullptr, 0), -1);
    EXPECT_FALSE(FileExists("/volume1/OrvaUpgrade.tar.gz"));
}

// A packages move that fails by the exit status of mv leaves the result at 0. Later tests expect
// the same log line together with -1, when the moved packages turn out to be a link or can't be
// copied, so the log line alone doesn't tell the result.
TEST(RunStaging, AFailedPackagesMoveIsOnlyLogged)
{
    Volume("/volume1");
    WriteFile("/volume1/upd@te/packages/p.spk", "p");
    FakeProgram mv;
    mv.exitCode = 1;
    InstallFakeProgram("/bin/mv", mv);
    size_t mark = SyslogMark();
    EXPECT_EQ(UPDTMovePackage("/volume1/upd@te", "/volume1", &kVersion, 0), 0);
    EXPECT_TRUE(SyslogHas(mark, "updt_move_package:<digits> mv packages to /volume1/OrvaUpgradePackages fail."));
}

TEST(RunStaging, RemovesTheBackupFolder)
{
    // UPDTRemoveBackupDir takes no argument, so the upgrade folder has to be set in the global
    // before the call. Only the b@ckup folder below it goes, with its contents.
    snprintf(gszUpdDir, sizeof(gszUpdDir), "%s", "/volume1/upd@te");
    WriteFile("/volume1/upd@te/b@ckup/mtd1", "x");
    UPDTRemoveBackupDir();
    EXPECT_FALSE(FileExists("/volume1/upd@te/b@ckup"));
    EXPECT_TRUE(FileExists("/volume1/upd@te"));
}

// The sizes compared are those of the blocks a file occupies, not its length. With blocks of 4096
// bytes the first set needs 16384 + 16384 + 4096 + 4096 = 40960 bytes, which fits into the 65536
// of the file system, although two of the files hold only a few bytes.
TEST(RunStaging, BackupSpaceCountsAllocatedBlocks)
{
    MountTmpfs("/tmpRoot", 0, "size=64k");
    MkdirP("/volume1/upd@te");
    ASSERT_EQ(chdir("/volume1/upd@te"), 0);
    const char rgszFiles[4][64] = {"zImage", "rd.bin", "novator", "VERSION"};
    WriteFile("zImage", std::string(16384, 'z'));
    WriteFile("rd.bin", std::string(16384, 'r'));
    WriteFile("novator", "tool");
    WriteFile("VERSION", "v");
    EXPECT_EQ(UPDTCheckBackupSpace(4, rgszFiles, "/tmpRoot"), 0);

    // Now rd.bin alone needs the whole 65536 bytes, so nothing is left for the other three files.
    WriteFile("rd.bin", std::string(65536, 'r'));
    size_t mark = SyslogMark();
    EXPECT_EQ(UPDTCheckBackupSpace(4, rgszFiles, "/tmpRoot"), -1);
    EXPECT_TRUE(SyslogHas(mark, "updt_check_backup_space:<digits> not enough space."));

    unlink("rd.bin");
    mark = SyslogMark();
    EXPECT_EQ(UPDTCheckBackupSpace(4, rgszFiles, "/tmpRoot"), -1);
    EXPECT_TRUE(SyslogHas(mark, "updt_check_backup_space:<digits> can't stat file rd.bin"));
    mark = SyslogMark();
    // rd.bin is still absent at this call, so the statfs message has to be reached whatever the
    // state of the files.
    EXPECT_EQ(UPDTCheckBackupSpace(4, rgszFiles, "/none"), -1);
    EXPECT_TRUE(SyslogHas(mark, "updt_check_backup_space:<digits> failed to statfs /none"));
}

TEST(RunStaging, RecreatesTheFolderAndCopiesIntoIt)
{
    MkdirP("/volume1/upd@te");
    ASSERT_EQ(chdir("/volume1/upd@te"), 0);
    const char rgszFiles[2][64] = {"zImage", "VERSION"};
    WriteFile("zImage", "kernel");
    WriteFile("VERSION", "v");
    // A file from an earlier backup: recreating the folder must empty it, or old images would
    // stand beside the new ones.
    WriteFile("/tmpRoot/.orva/patch/stale", "old");
    EXPECT_EQ(UPDTRecreateDir("/tmpRoot/.orva/patch"), 0);
    EXPECT_FALSE(FileExists("/tmpRoot/.orva/patch/stale"));
    EXPECT_EQ(UPDTCopyFilesToDir(2, rgszFiles, "/tmpRoot/.orva/patch"), 0);
    EXPECT_EQ(ReadFile("/tmpRoot/.orva/patch/zImage"), "kernel");
    EXPECT_EQ(ReadFile("/tmpRoot/.orva/patch/VERSION"), "v");

    // zImage can still be copied and VERSION can't. The result is the exit status 1 that the log
    // shows too, not -1, so callers have to test for non-zero.
    unlink("VERSION");
    size_t mark = SyslogMark();
    EXPECT_EQ(UPDTCopyFilesToDir(2, rgszFiles, "/tmpRoot/.orva/patch"), 1);
    EXPECT_TRUE(SyslogHas(mark, "updt_copy_files_to_dir:<digits> fail to backup image files. file(VERSION), to "
                                "path(/tmpRoot/.orva/patch), WEXITSTATUS()=1"));

    // A mkdir that fails on an existing folder is no failure; on a file it is.
    FakeProgram mkdirFails;
    mkdirFails.exitCode = 1;
    InstallFakeProgram("/bin/mkdir", mkdirFails);
    MkdirP("/tmpRoot/keep");
    FakeProgram rmFails;
    rmFails.exitCode = 1;
    InstallFakeProgram("/bin/rm", rmFails);
    mark = SyslogMark();
    // Both programs fail here and the result is still 0: the folder exists, which is all that
    // mkdir was needed for, and the failed clearing is only logged.
    EXPECT_EQ(UPDTRecreateDir("/tmpRoot/keep"), 0);
    EXPECT_TRUE(SyslogHas(mark, "updt_recreate_dir:<digits> fail to clear orva boot folder (/tmpRoot/keep). "
                                "WEXITSTATUS()=1"));
    // Nothing stands at this name, so the failed mkdir leaves no folder to copy into and its
    // status is returned.
    EXPECT_EQ(UPDTRecreateDir("/tmpRoot/none"), 1);
    EXPECT_TRUE(SyslogHas(mark, "updt_recreate_dir:<digits> fail to create orva boot folder (/tmpRoot/none). "
                                "WEXITSTATUS()=1"));
}

TEST(RunStaging, MigrationCopyNeedsRoomAndEveryFile)
{
    // With mount and umount replaced, /tmpRoot stays the test's own folder, and the recorded calls
    // can be counted afterwards.
    InstallFakeProgram("/bin/mount");
    InstallFakeProgram("/bin/umount");
    MkdirP("/volume1/upd@te");
    ASSERT_EQ(chdir("/volume1/upd@te"), 0);
    WriteFile("zImage", std::string(65536, 'z'));
    WriteFile("novator", "tool");
    WriteFile("VERSION", "v");

    // A missing file: nothing is copied.
    size_t mark = SyslogMark();
    EXPECT_NE(UPDTBackupImageForMigration(), 0);
    EXPECT_TRUE(SyslogHas(mark, "updt_check_backup_space:<digits> can't stat file rd.bin"));
    EXPECT_TRUE(SyslogHas(mark, "updt_backup_image_for_migration:<digits> not enough space for backup orva image."));
    EXPECT_FALSE(FileExists("/tmpRoot/.orva"));

    // A system partition without room for the allocated sizes.
    WriteFile("rd.bin", std::string(65536, 'r'));
    // zImage and rd.bin need 65536 bytes each, 131072 together, against the 65536 of this file
    // system. The check must refuse before the target folder is made.
    MountTmpfs("/tmpRoot", 0, "size=64k");
    mark = SyslogMark();
    EXPECT_NE(UPDTBackupImageForMigration(), 0);
    EXPECT_TRUE(SyslogHas(mark, "updt_backup_image_for_migration:<digits> not enough space for backup orva image."));
    EXPECT_FALSE(FileExists("/tmpRoot/.orva"));
    // The partition is unmounted after every attempt.
    EXPECT_EQ(FakeProgramCalls("/bin/umount").size(), 2u);
    // Index 1 is the call of the second attempt.
    EXPECT_EQ(FakeProgramCalls("/bin/umount")[1].argv, (std::vector<std::string>{"/bin/umount", "-f", "/tmpRoot"}));
}

// The upgrade folder may be a user's: a FIFO at a patch file's name would
// hold the copy for ever, a link would have what it names copied. Such a
// name fails the copy at once, as a failed "cp" does, and nothing is read
// through it.
TEST(RunStaging, MigrationCopyTakesOnlyRegularFiles)
{
    InstallFakeProgram("/bin/mount");
    InstallFakeProgram("/bin/umount");
    MkdirP("/volume1/upd@te");
    ASSERT_EQ(chdir("/volume1/upd@te"), 0);
    WriteFile("zImage", "kernel");
    WriteFile("novator", "tool");
    WriteFile("VERSION", "v");
    // Room for the files, none for an endless copy.
    MountTmpfs("/tmpRoot", 0, "size=1m");
    // Each round puts another kind of entry at rd.bin, while the other three files stay regular,
    // so a failure can come only from that name.
    for (Plant plant : {Plant::kFifo, Plant::kLink, Plant::kZeroLink}) {
        SCOPED_TRACE(PlantName(plant));
        Planted planted("/volume1/upd@te/rd.bin", plant);
        size_t mark = SyslogMark();
        int result = 0;
        // Opening a FIFO that has no writer blocks, so the call runs under a time limit: a copy
        // that hangs fails the test instead of holding up the whole run.
        ASSERT_TRUE(ReturnsWithin(5, [] { return UPDTBackupImageForMigration(); }, &result));
        EXPECT_EQ(result, 1);
        // The message comes from the copy and not from the space check, so such an entry gets past
        // the size test and is refused when its turn to be copied comes.
        EXPECT_TRUE(SyslogHas(mark, "updt_copy_files_to_dir:<digits> fail to backup image files. file(rd.bin), to "
                                    "path(/tmpRoot/.orva/patch), WEXITSTATUS()=1"));
        EXPECT_TRUE(SyslogHas(mark, "updt_backup_image_for_migration:<digits> fail to back up image to "
                                    "/tmpRoot/.orva/patch"));
        // zImage is copied before rd.bin is reached and stays in the target folder: a failed copy
        // stops there without undoing the earlier files.
        EXPECT_EQ(ReadFile("/tmpRoot/.orva/patch/zImage"), "kernel");
        EXPECT_FALSE(FileExists("/tmpRoot/.orva/patch/rd.bin"));
        EXPECT_TRUE(planted.Untouched());
    }
}

// Whoever may write the volume's top level may have put a link or a folder
// of his own at the staging names: "mv" would move into it. What stands
// there is replaced, never followed, and what is staged ends root's.
TEST(RunStaging, WhatStandsAtTheStagingNamesIsReplacedNotFollowed)
{
    constexpr uid_t kUser = 1000;
    Volume("/volume1");
    MkdirP("/etc/cron.d");
    // Taken before any row runs and compared in each, so that a file moved through a link into
    // this folder shows as a difference.
    const std::string cron = TreePicture("/etc/cron.d");
    const struct {
        const char *szName;
        bool fArchive;
        DirPlant plant;
    } rows[] = {
        {"/volume1/OrvaUpgrade.tar.gz", true, DirPlant::kLink},
        {"/volume1/OrvaUpgrade.tar.gz", true, DirPlant::kForeignOpen},
        {"/volume1/OrvaUpgradePackages", false, DirPlant::kLink},
        {"/volume1/OrvaUpgradePackages", false, DirPlant::kForeignOpen},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(std::string(row.szName) + ": " + DirPlantName(row.plant));
        // The upgrade folder's files are a user's, writable by everybody.
        WriteFile("/volume1/upd@te/hda1.tgz", "archive", 0666, kUser, kUser);
        WriteFile("/volume1/upd@te/packages/p1.spk", "package", 04777, kUser, kUser);
        ASSERT_EQ(chown("/volume1/upd@te/packages", kUser, kUser), 0);
        ASSERT_EQ(chmod("/volume1/upd@te/packages", 0777), 0);
        WriteFile("/etc/shadow", "root:*:1::::::\n", 0640);
        // The same link can be made in each round because the move took the whole packages folder
        // away in the round before.
        ASSERT_EQ(symlink("/etc/shadow", "/volume1/upd@te/packages/shadow"), 0);
        PlantedDir planted(row.szName, row.plant);
        // The other name holds a link to "/etc/cron.d" or a user's file.
        const char *szOther = row.fArchive ? "/volume1/OrvaUpgradePackages" : "/volume1/OrvaUpgrade.tar.gz";
        if (row.plant == DirPlant::kLink) {
            WriteFile(szOther, "mine", 0666, kUser, kUser);
        } else {
            ASSERT_EQ(symlink("/etc/cron.d", szOther), 0);
        }

        EXPECT_EQ(UPDTMovePackage("/volume1/upd@te", "/volume1", &kVersion, 0), 0);
        EXPECT_TRUE(planted.Untouched());
        EXPECT_EQ(TreePicture("/etc/cron.d"), cron);
        struct stat st;
        ASSERT_EQ(lstat("/volume1/OrvaUpgrade.tar.gz", &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(st.st_gid, 0u);
        // The staged mode keeps only the bits of 0755: the archive's 0666 becomes 0644, and the
        // package's 04777 becomes 0755, which also drops the set-user-ID bit.
        EXPECT_EQ(st.st_mode & 07777, 0644u);
        EXPECT_EQ(ReadFile("/volume1/OrvaUpgrade.tar.gz"), "archive");
        ASSERT_EQ(lstat("/volume1/OrvaUpgradePackages", &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(st.st_mode & 07777, 0755u);
        ASSERT_EQ(lstat("/volume1/OrvaUpgradePackages/p1.spk", &st), 0);
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(st.st_mode & 07777, 0755u);
        EXPECT_EQ(ReadFile("/volume1/OrvaUpgradePackages/p1.spk"), "package");
        // The link inside the packages is staged as a link, and root must become owner of the link
        // itself. The mode of /etc/shadow, read through stat below, shows that the change of modes
        // did not reach the file it names.
        ASSERT_EQ(lstat("/volume1/OrvaUpgradePackages/shadow", &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        EXPECT_EQ(st.st_uid, 0u);
        ASSERT_EQ(stat("/etc/shadow", &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        RunProgram({"/bin/rm", "-rf", "/volume1/OrvaUpgrade.tar.gz", "/volume1/OrvaUpgradePackages"});
    }
}

// A link in the upgrade folder would be moved as it is: the name on the
// volume then holds no root's archive or folder, and the staging fails
// with nothing staged.
TEST(RunStaging, ALinkMovedFromTheUpgradeFolderFailsTheStaging)
{
    Volume("/volume1");
    MkdirP("/volume1/upd@te");
    WriteFile("/etc/shadow", "root:*:1::::::\n", 0640);
    ASSERT_EQ(symlink("/etc/shadow", "/volume1/upd@te/hda1.tgz"), 0);
    size_t mark = SyslogMark();
    EXPECT_EQ(UPDTMovePackage("/volume1/upd@te", "/volume1", &kVersion, 0), -1);
    EXPECT_TRUE(SyslogHas(mark, "updt_move_package:<digits> UPDTExecute(/bin/mv -f /volume1/upd@te/hda1.tgz "
                                "/volume1/OrvaUpgrade.tar.gz) fail."));
    EXPECT_FALSE(FileExists("/volume1/OrvaUpgrade.tar.gz"));

    unlink("/volume1/upd@te/hda1.tgz");
    WriteFile("/volume1/upd@te/hda1.tgz", "archive");
    MkdirP("/tmp/pkgs");
    WriteFile("/tmp/pkgs/p.spk", "p");
    ASSERT_EQ(symlink("/tmp/pkgs", "/volume1/upd@te/packages"), 0);
    mark = SyslogMark();
    EXPECT_EQ(UPDTMovePackage("/volume1/upd@te", "/volume1", &kVersion, 0), -1);
    EXPECT_TRUE(SyslogHas(mark, "updt_move_package:<digits> mv packages to /volume1/OrvaUpgradePackages fail."));
    // The archive of this second part was a regular file that could be staged, so its absence
    // shows that a failure of the packages withdraws the archive too.
    EXPECT_FALSE(FileExists("/volume1/OrvaUpgrade.tar.gz"));
    struct stat st;
    // lstat sees a link by its own name, so a link left here would be noticed wherever it points.
    EXPECT_NE(lstat("/volume1/OrvaUpgradePackages", &st), 0);
    EXPECT_EQ(ReadFile("/tmp/pkgs/p.spk"), "p");
}

// A descriptor opened for writing while a file to stage was a user's (or
// through another name of it) must not write into what is staged: such a
// file is staged as a copy root makes itself, the file itself left as it
// is (never made root's through its other name).
TEST(RunStaging, FilesOthersMayHoldOpenAreStagedAsRootsCopies)
{
    constexpr uid_t kUser = 1000;
    // The three ways in which someone else can still reach a file's data: the file is a user's
    // when staged, it was given to root while its folder stayed a user's, or it is root's but has
    // a second name elsewhere. In the last two the owner is already root, so looking at the owner
    // is not enough.
    enum Kind { kUsersFile, kChownedInUsersFolder, kHardLink };
    const struct {
        const char *szSrc;
        const char *szStaged;
        Kind kind;
    } rows[] = {
        {"hda1.tgz", "OrvaUpgrade.tar.gz", kUsersFile},
        {"hda1.tgz", "OrvaUpgrade.tar.gz", kChownedInUsersFolder},
        {"hda1.tgz", "OrvaUpgrade.tar.gz", kHardLink},
        {"packages/p.spk", "OrvaUpgradePackages/p.spk", kUsersFile},
        {"packages/p.spk", "OrvaUpgradePackages/p.spk", kChownedInUsersFolder},
        {"packages/sub/p.spk", "OrvaUpgradePackages/sub/p.spk", kHardLink},
        // root's packages folder, a user's folder in it
        {"packages/sub/p.spk", "OrvaUpgradePackages/sub/p.spk", kChownedInUsersFolder},
    };
    Volume("/volume1");
    const std::string other = "/volume1/other.bin";
    for (const auto &row : rows) {
        SCOPED_TRACE(std::string(row.szSrc) + " kind " + std::to_string(row.kind));
        const std::string src = std::string("/volume1/upd@te/") + row.szSrc;
        const std::string staged = std::string("/volume1/") + row.szStaged;
        // The folder that holds the file directly: for "packages/sub/p.spk" it is the sub folder,
        // and packages above it stays root's.
        const std::string folder = src.substr(0, src.rfind('/'));
        if (row.kind == kHardLink) {
            // Root's file of group "users", named in root's own folders too.
            WriteFile(other, "contents", 0640, 0, 100);
            MkdirP(folder);
            ASSERT_EQ(link(other.c_str(), src.c_str()), 0);
        } else {
            WriteFile(src, "contents", 0666, kUser, kUser);
            ASSERT_EQ(chown(folder.c_str(), kUser, kUser), 0);
            ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
        }
        // Permissions are checked when a file is opened, so this descriptor stays writable after
        // the change of owner and mode below. It therefore has to be opened before that change.
        const int fd = open((row.kind == kHardLink ? other : src).c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        if (row.kind == kChownedInUsersFolder) {
            ASSERT_EQ(chown(src.c_str(), 0, 0), 0);
            ASSERT_EQ(chmod(src.c_str(), 0644), 0);
        }

        EXPECT_EQ(UPDTMovePackage("/volume1/upd@te", "/volume1", &kVersion, 0), 0);
        // The text is as long as "contents", 8 bytes, so a staged file sharing the inode would be
        // overwritten completely.
        EXPECT_EQ(pwrite(fd, "EVILEVIL", 8, 0), 8);
        close(fd);
        EXPECT_EQ(ReadFile(staged), "contents");
        struct stat st;
        ASSERT_EQ(lstat(staged.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(st.st_gid, 0u);
        // A single name shows that the staged file isn't another link to the source.
        EXPECT_EQ(st.st_nlink, 1u);
        EXPECT_EQ(st.st_mode & 07777, row.kind == kHardLink ? 0640u : 0644u);
        EXPECT_FALSE(FileExists(src));
        // The other name must keep its group and mode and must have received the write. That also
        // proves that the descriptor was live, so the unchanged staged file means something.
        if (row.kind == kHardLink) {
            ASSERT_EQ(lstat(other.c_str(), &st), 0);
            EXPECT_EQ(st.st_gid, 100u);
            EXPECT_EQ(st.st_mode & 07777, 0640u);
            EXPECT_EQ(ReadFile(other), "EVILEVIL");
        }
        EXPECT_FALSE(CopyFolderLeft());
        // The upgrade folder goes as well, because its owner and mode were changed and a hard link
        // row needs folders that are root's.
        RunProgram({"/bin/rm", "-rf", "/volume1/upd@te", "/volume1/OrvaUpgrade.tar.gz", "/volume1/OrvaUpgradePackages",
                    other});
    }
}

// A copy that cannot be made (a write or sync error, a full volume) fails
// the staging before success is reported: nothing staged, nothing of the
// copy left, and an archive not copied stays in the upgrade folder.
TEST(RunStaging, ACopyThatCannotBeMadeStagesNothing)
{
    constexpr uid_t kUser = 1000;
    // The wildcard in a pattern covers the changing end of the copy folder's name. That folder is
    // named after the target it serves, with a dot in front, and holds the data in a file called
    // "copy".
    const struct {
        FkOp op;  // FK_OP_NONE: a volume too small for the copy
        const char *szPattern;
        int err;
        bool fArchive;
    } rows[] = {
        {FK_OP_WRITE, "/volume1/.OrvaUpgrade.tar.gz.*/copy", EIO, true},
        {FK_OP_FSYNC, "/volume1/.OrvaUpgrade.tar.gz.*/copy", EIO, true},
        {FK_OP_WRITE, "/volume1/.OrvaUpgradePackages.*/copy", ENOSPC, false},
        {FK_OP_NONE, "", ENOSPC, true},
    };
    Volume("/volume1");
    for (const auto &row : rows) {
        SCOPED_TRACE(std::string(row.szPattern) + " op " + std::to_string(row.op));
        std::string content = "archive";
        if (row.op == FK_OP_NONE) {
            // The archive takes 80 KiB of the 128, which leaves 48 for a copy that needs 80 again.
            // This row comes last, because the small file system then covers /volume1.
            MountTmpfs("/volume1", 0, "size=128k");
            content.assign(80 * 1024, 'a');
        }
        // An earlier round may have written the file, which would spoil the check that a failed
        // archive leaves none.
        unlink("/tmp/update.progress");
        // The files have to be a user's: root's own file with a single name in root's folders is
        // renamed without a copy, and the fault would never be reached.
        WriteFile("/volume1/upd@te/hda1.tgz", content, 0666, kUser, kUser);
        if (!row.fArchive) {
            WriteFile("/volume1/upd@te/packages/p.spk", "package", 0666, kUser, kUser);
        }
        WriteFile("/volume1/OrvaUpgrade.tar", "old tar");
        const int id = row.op != FK_OP_NONE ? FaultAdd(row.op, row.szPattern, 1, row.err, 0) : -1;
        size_t mark = SyslogMark();
        EXPECT_EQ(UPDTMovePackage("/volume1/upd@te", "/volume1", &kVersion, 0), -1);
        // Without a hit the -1 would have some other cause than the planted error.
        if (id >= 0) {
            EXPECT_GE(FaultHits(id), 1u);
        }
        FaultClearAll();
        if (row.fArchive) {
            EXPECT_TRUE(SyslogHas(mark, "updt_move_package:<digits> UPDTExecute(/bin/mv -f /volume1/upd@te/hda1.tgz "
                                        "/volume1/OrvaUpgrade.tar.gz) fail."));
            EXPECT_EQ(ReadFile("/volume1/upd@te/hda1.tgz"), content);
            EXPECT_FALSE(FileExists("/tmp/update.progress"));
        } else {
            EXPECT_TRUE(SyslogHas(mark, "updt_move_package:<digits> mv packages to /volume1/OrvaUpgradePackages fail."));
        }
        EXPECT_FALSE(FileExists("/volume1/OrvaUpgrade.tar.gz"));
        EXPECT_FALSE(FileExists("/volume1/OrvaUpgrade.tar"));
        EXPECT_FALSE(FileExists("/volume1/OrvaUpgradePackages"));
        EXPECT_FALSE(CopyFolderLeft());
        RunProgram({"/bin/rm", "-rf", "/volume1/upd@te"});
    }
}

// A staging cut by a power failure leaves its folder of copies on the
// volume: the next staging removes it, and nothing else of such a name.
TEST(RunStaging, CopyFoldersACutStagingLeftAreRemoved)
{
    Volume("/volume1");
    // To be removed, an entry has to be a real folder of root's with mode 0700 and six characters
    // after the last dot. This one and the empty one below meet all of that; each of the others
    // breaks at least one condition, such as "toolong" with its seven characters.
    MkdirP("/volume1/.OrvaUpgrade.tar.gz.Ab12Cd", 0700);
    WriteFile("/volume1/.OrvaUpgrade.tar.gz.Ab12Cd/copy", "half an archive", 0600);
    MkdirP("/volume1/.OrvaUpgradePackages.Xy34Zw", 0700);
    // A user's folder of that name, a link to root's folder, names of
    // another shape, a folder readable by others.
    MkdirP("/volume1/.OrvaUpgrade.tar.gz.user01", 0755);
    WriteFile("/volume1/.OrvaUpgrade.tar.gz.user01/copy", "mine", 0644, 1000, 1000);
    ASSERT_EQ(chown("/volume1/.OrvaUpgrade.tar.gz.user01", 1000, 1000), 0);
    // The folder behind the link is root's, has mode 0700 and holds a "copy", so it would lose
    // that file if the link were followed.
    MkdirP("/etc/toy", 0700);
    WriteFile("/etc/toy/copy", "root's", 0600);
    ASSERT_EQ(symlink("/etc/toy", "/volume1/.OrvaUpgrade.tar.gz.link01"), 0);
    MkdirP("/volume1/.OrvaUpgrade.tar.gz.toolong", 0700);
    WriteFile("/volume1/.OrvaUpgrade.tar.gz.toolong/copy", "kept", 0600);
    MkdirP("/volume1/.OrvaUpgradePackages.open01", 0755);
    WriteFile("/volume1/upd@te/hda1.tgz", "archive", 0600);
    EXPECT_EQ(UPDTMovePackage("/volume1/upd@te", "/volume1", &kVersion, 0), 0);
    EXPECT_EQ(ReadFile("/volume1/OrvaUpgrade.tar.gz"), "archive");
    EXPECT_FALSE(FileExists("/volume1/.OrvaUpgrade.tar.gz.Ab12Cd"));
    EXPECT_FALSE(FileExists("/volume1/.OrvaUpgradePackages.Xy34Zw"));
    EXPECT_EQ(ReadFile("/volume1/.OrvaUpgrade.tar.gz.user01/copy"), "mine");
    EXPECT_EQ(ReadFile("/etc/toy/copy"), "root's");
    EXPECT_EQ(ReadFile("/volume1/.OrvaUpgrade.tar.gz.toolong/copy"), "kept");
    EXPECT_TRUE(FileExists("/volume1/.OrvaUpgradePackages.open01"));
}

// A FIFO, socket or device in the packages may be a second name of someone
// else's (where hard links are not protected): it is not staged, and never
// made root's or changed through the staged name.
TEST(RunStaging, PackagesEntriesOfOtherKindsAreNotStaged)
{
    constexpr uid_t kOther = 1001;
    // szDir is either empty or ends with a slash, so that it can be put straight before szName.
    // The uid is used for the group too.
    const struct {
        const char *szDir;  // below the packages folder
        const char *szName;
        mode_t kind;
        uid_t uid;
    } rows[] = {
        {"", "q.fifo", S_IFIFO, kOther},
        {"sub/", "s.sck", S_IFSOCK, kOther},
        {"", "null", S_IFCHR, 0},
    };
    Volume("/volume1");
    const std::string theirs = "/volume1/theirs";
    for (const auto &row : rows) {
        SCOPED_TRACE(row.szName);
        if (row.kind == S_IFSOCK) {
            const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            struct sockaddr_un addr = {};
            addr.sun_family = AF_UNIX;
            snprintf(addr.sun_path, sizeof(addr.sun_path), "%s", theirs.c_str());
            // Binding creates the socket's name in the file system, and the name outlives the
            // close.
            ASSERT_EQ(bind(fd, reinterpret_cast<const struct sockaddr *>(&addr), sizeof(addr)), 0);
            close(fd);
        } else {
            ASSERT_EQ(mknod(theirs.c_str(), row.kind | 0600, row.kind == S_IFCHR ? makedev(1, 3) : 0), 0);
        }
        ASSERT_EQ(chown(theirs.c_str(), row.uid, row.uid), 0);
        // Set after creation, because the umask trims the mode given there. Any reduction to the
        // bits of 0755 would show, as it would turn 0662 into 0640.
        ASSERT_EQ(chmod(theirs.c_str(), 0662), 0);
        const std::string packages = "/volume1/upd@te/packages/";
        WriteFile(packages + "p.spk", "package", 0644);
        MkdirP(packages + row.szDir);
        // Both names share one inode, so a change of owner or mode made through the staged name
        // would be seen at the first name below.
        ASSERT_EQ(link(theirs.c_str(), (packages + row.szDir + row.szName).c_str()), 0);

        size_t mark = SyslogMark();
        // Such an entry doesn't fail the staging: it is logged by its last name alone, even when
        // it lies in a subfolder, and the packages beside it are staged.
        EXPECT_EQ(UPDTMovePackage("/volume1/upd@te", "/volume1", &kVersion, 0), 0);
        EXPECT_TRUE(SyslogHas(mark, std::string("run_sync_moved:<digits> [") + row.szName +
                                        "] is no folder, file or link: not staged"));
        struct stat st;
        EXPECT_NE(lstat((std::string("/volume1/OrvaUpgradePackages/") + row.szDir + row.szName).c_str(), &st), 0);
        EXPECT_EQ(ReadFile("/volume1/OrvaUpgradePackages/p.spk"), "package");
        ASSERT_EQ(lstat(theirs.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & S_IFMT, row.kind);
        EXPECT_EQ(st.st_uid, row.uid);
        EXPECT_EQ(st.st_gid, row.uid);
        EXPECT_EQ(st.st_mode & 07777, 0662u);
        RunProgram({"/bin/rm", "-rf", "/volume1/upd@te", "/volume1/OrvaUpgradePackages", theirs});
    }
}
