// The built `novator` run as the firmware-update script runs it, in an
// appliance root with the stand-in flash and a package made by
// tools/make_upgrade_package.sh.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "../share/share_test_util.h"
#include "accounts_fixture.h"
#include "migration_fixture.h"
#include "old_build_fixture.h"
#include "row_trail.h"
#include "sandbox/disk_harness.h"
#include "sandbox/flash_harness.h"
#include "sandbox/harness.h"
#include "sandbox/planted_harness.h"
#include "sandbox/sleep_harness.h"
#include "step_passes.h"
#include "web_iscsi_fixture.h"

using namespace orvatest;

namespace {

constexpr uint32_t kErase = 0x4000;
constexpr char kUpdDir[] = "/volume1/upd@te";
constexpr char kTool[] = "/volume1/upd@te/novator";
constexpr char kInstalled[] = "majorversion=\"4\"\nminorversion=\"1\"\nbuildphase=\"1\"\nbuildnumber=\"2600\"\n";

// Deterministic bytes that are never an erased run.
std::string Bytes(size_t cb, unsigned seed)
{
    std::string s(cb, '\0');
    uint32_t x = 2463534242u + seed * 7919u;
    for (size_t i = 0; i < cb; i++) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        s[i] = static_cast<char>(x & 0x7F);
    }
    return s;
}

int ExitStatus(int ws)
{
    return WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
}

std::string Progress()
{
    std::string text = ReadFile("/tmp/update.progress");
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

class E2eRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        const struct {
            const char *name;
            uint32_t blocks;
        } parts[] = {{"RedBoot", 2},  {"zImage", 4},  {"rd.gz", 4},          {"AllLib.tgz", 4},
                     {"vendor", 4},   {"orvacfg", 4}, {"RedBoot Config", 1}, {"FIS Directory", 1}};
        std::vector<FlashImage> images;
        unsigned seed = 1;
        for (const auto &p : parts) {
            std::string data = std::string(p.name) == "FIS Directory" ? "" : Bytes(p.blocks * kErase / 2, seed++);
            images.push_back({p.name, p.blocks * kErase, data});
        }
        m_oldRecords = FlashLayoutImages(images, kErase);
        for (int i = 0; i < 8; i++) {
            m_oldFlash.push_back(ReadFlash(i));
        }

        WriteFile("/etc.defaults/VERSION", kInstalled);
        WriteFile("/etc.defaults/orvainfo.conf", "unique=\"orva_ppc_nas\"\nsupportraid=\"no\"\n");
        WriteFile("/etc/orvainfo.conf", "hostname=\"nas\"\n");
        WriteFile("/initrd", "");
        MountTmpfs("/volume1", 0, "size=64m");
        MkdirP(kUpdDir);

        // The disk as the appliance's tools describe it: a 2.4 GB system
        // partition; its file system stands in place at "/tmpRoot".
        FakeProgram sfdisk;
        sfdisk.script = "case \"$3\" in -N1) echo '/dev/hda1 256 4980736 83 Linux';; "
                        "-N3) echo '/dev/hda3 9000000 100000 fd Linux raid';; esac";
        InstallFakeProgram("/sbin/sfdisk", sfdisk);
        FakeProgram getKey;
        getKey.out = "no\n";
        InstallFakeProgram("/bin/get_key_value", getKey);
        InstallFakeProgram("/bin/mount");
        InstallFakeProgram("/bin/umount");
    }

    // The package: the options of the maker, then the directory.
    void Package(std::vector<std::string> options = {})
    {
        std::vector<std::string> argv = {"/bin/sh", ORVA_SOURCE_DIR "/tools/make_upgrade_package.sh", "-t", NOVATOR_BIN};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back(kUpdDir);
        ASSERT_EQ(ExitStatus(RunProgram(argv)), 0);
        m_archive = ReadFile(std::string(kUpdDir) + "/hda1.tgz");
    }

    int Run(std::vector<std::string> args, std::string *pOut = nullptr)
    {
        args.insert(args.begin(), kTool);
        return ExitStatus(RunProgram(args, pOut));
    }

    static std::string Flashed(const std::string &image, uint32_t size)
    {
        std::string bytes = image;
        bytes.resize(size, '\xff');
        return bytes;
    }

    void ExpectFlashUntouched()
    {
        for (int i = 0; i < 8; i++) {
            EXPECT_EQ(ReadFlash(i), m_oldFlash[i]) << "mtd" << i;
        }
    }

    void ExpectFlashWritten()
    {
        const struct {
            int mtd;
            const char *file;
        } written[] = {{1, "zImage"}, {2, "rd.bin"}, {3, "AllLib.tgz"}, {4, "vendor"}, {5, "orvacfg"}};
        for (const auto &w : written) {
            EXPECT_EQ(ReadFlash(w.mtd), Flashed(ReadFile(std::string(kUpdDir) + "/" + w.file), 4 * kErase))
                << w.file;
        }
        EXPECT_EQ(ReadFlash(0), m_oldFlash[0]);
    }

    void ExpectStaged()
    {
        EXPECT_EQ(ReadFile("/volume1/OrvaUpgrade.tar.gz"), m_archive);
        EXPECT_TRUE(FileExists("/volume1/OrvaUpgradePackages/sample.spk"));
        EXPECT_FALSE(FileExists(std::string(kUpdDir) + "/hda1.tgz"));
    }

    // An installed build older than the package, with the settings it
    // left; the volume is laid anew with them.
    static void LayOldInstall(uint32_t build)
    {
        novatortest::WriteVersionFile("/etc.defaults/VERSION", build);
        novatortest::LayOldBuildSettings(build);
        MkdirP(kUpdDir);
        // The database rows' settings reader answers a model with RAID; the
        // analysis reads this model's, without.
        FakeProgram getKey;
        getKey.out = "no\n";
        InstallFakeProgram("/bin/get_key_value", getKey);
        // The unit's eth0 is a fast link: the upgrade's MTU stage waits 5 s
        // for it at each change, which these cases do not check (the stage's
        // own cases do).
        SleepSwitch(true);
    }

    std::vector<FisRecord> m_oldRecords;
    std::vector<std::string> m_oldFlash;
    std::string m_archive;
};

// No row of the migration table changed its files: the setup mark and the
// wireless files of a model without are still there (their lines are in
// the trail).
void ExpectMigrationFilesKept()
{
    EXPECT_TRUE(TextMatches("<any>\nconfigured=\"yes\"\n<any>", "\n" + ReadFile("/etc/orvainfo.conf") + "\n"));
    for (const std::string &path : novatortest::kWifiFiles) {
        EXPECT_TRUE(FileExists(path)) << path;
    }
}

bool CrontabAccepts(const std::string &content)
{
    WriteFile("/tmp/check.cron", content);
    return RunProgram({"/usr/bin/crontab", "-n", "/tmp/check.cron"}) == 0;
}

}  // namespace

TEST_F(E2eRun, LocalInstall)
{
    Package({"-U"});
    size_t mark = SyslogMark();
    EXPECT_EQ(Run({"-v", "/volume1"}), 0);
    EXPECT_EQ(Progress(), "R:0:");
    ExpectFlashWritten();
    ExpectStaged();
    EXPECT_FALSE(FileExists(std::string(kUpdDir) + "/b@ckup"));
    EXPECT_TRUE(FileExists(std::string(kUpdDir) + "/uboot.done"));
    for (const char *szFile : {"zImage", "rd.bin", "novator", "VERSION"}) {
        EXPECT_EQ(ReadFile(std::string("/tmpRoot/.orva/patch/") + szFile),
                  ReadFile(std::string(kUpdDir) + "/" + szFile)) << szFile;
    }
    std::string log = ReadFile("/var/log/orvaupdate.log");
    EXPECT_TRUE(TextMatches("<any>\tStart of the update...\n<any>\tUpgrade from version 4.1.1.2600 to version "
                            "4.1.2.2650\n<any>\tCongratulation!! The update has been completed!!\n",
                            log))
        << log;
    EXPECT_TRUE(SyslogHas(mark, "main:<digits> Start of the novator..."));
    EXPECT_TRUE(SyslogHas(mark, "main:<digits> This is not junior, gszDevMtdPartition=[/dev/mtd7]"));
    EXPECT_TRUE(SyslogHas(mark, "main:<digits> number of partitions = [8]"));
    EXPECT_TRUE(SyslogHas(mark, "main:<digits> [zImage]  0x00008000  0x00010000  0x00008000"));
    EXPECT_TRUE(SyslogHas(mark, "updt_config_upgrade:<digits> Original version number before upgrade: 2600, event: all"));
    EXPECT_TRUE(SyslogHas(mark, "updt_backup_image_for_migration:<digits> successfully backup image for System "
                                "Migration in path (/tmpRoot/.orva/patch)."));
    EXPECT_TRUE(SyslogHas(mark, "main:<digits> Congratulation!! The update has been completed!!"));
}

// A link planted at the progress file's "/tmp" name: the upgrade runs, and
// the file linked to is not written.
TEST_F(E2eRun, PlantedProgressLinkIsNotFollowed)
{
    Package({"-U"});
    Planted planted("/tmp/update.progress", Plant::kLink);
    EXPECT_EQ(Run({"-v", "/volume1"}), 0);
    EXPECT_TRUE(planted.Untouched());
    ExpectFlashWritten();
}

// A link or a user's folder at the staging names of the volume: the run
// puts root's archive and folder there, never into what stood there, and
// never reports success without them. The upgrade folder's files were a
// user's: what is staged from them is root's and not writable by others.
TEST_F(E2eRun, PlantedStagingNamesAreReplaced)
{
    for (bool fLinkAtArchive : {true, false}) {
        SCOPED_TRACE(fLinkAtArchive ? "link at the archive's name" : "link at the packages' name");
        Package({"-U"});
        ASSERT_EQ(RunProgram({"/bin/chown", "-R", "1000:1000", kUpdDir}), 0);
        ASSERT_EQ(RunProgram({"/bin/chmod", "-R", "a+w", kUpdDir}), 0);
        MkdirP("/etc/cron.d");
        const std::string cron = TreePicture("/etc/cron.d");
        std::unique_ptr<PlantedDir> folder;
        if (fLinkAtArchive) {
            ASSERT_EQ(symlink("/etc/cron.d", "/volume1/OrvaUpgrade.tar.gz"), 0);
            folder = std::make_unique<PlantedDir>("/volume1/OrvaUpgradePackages", DirPlant::kForeignOpen);
        } else {
            folder = std::make_unique<PlantedDir>("/volume1/OrvaUpgrade.tar.gz", DirPlant::kForeignOpen);
            ASSERT_EQ(symlink("/etc/cron.d", "/volume1/OrvaUpgradePackages"), 0);
        }
        EXPECT_EQ(Run({"-v", "/volume1"}), 0);
        EXPECT_TRUE(folder->Untouched());
        EXPECT_EQ(TreePicture("/etc/cron.d"), cron);
        ExpectStaged();
        for (const std::string path : {"/volume1/OrvaUpgrade.tar.gz", "/volume1/OrvaUpgradePackages",
                                       "/volume1/OrvaUpgradePackages/sample.spk", "/tmpRoot/.orva/patch/zImage",
                                       "/tmpRoot/.orva/patch/novator"}) {
            struct stat st;
            ASSERT_EQ(lstat(path.c_str(), &st), 0) << path;
            EXPECT_FALSE(S_ISLNK(st.st_mode)) << path;
            EXPECT_EQ(st.st_uid, 0u) << path;
            EXPECT_EQ(st.st_mode & (S_IWGRP | S_IWOTH), 0u) << path;
        }
        RunProgram({"/bin/rm", "-rf", "/volume1/OrvaUpgrade.tar.gz", "/volume1/OrvaUpgradePackages", kUpdDir});
        MkdirP(kUpdDir);
    }
}

// The upgrade folder was a user's, who kept its archive and package open
// for writing before the run: what he writes after it reaches neither the
// staged archive nor the staged package.
TEST_F(E2eRun, AUsersOpenFilesDoNotWriteIntoWhatIsStaged)
{
    Package();
    ASSERT_EQ(RunProgram({"/bin/chown", "-R", "1000:1000", kUpdDir}), 0);
    const std::string package = ReadFile(std::string(kUpdDir) + "/packages/sample.spk");
    std::vector<int> fds;
    for (const char *szName : {"/hda1.tgz", "/packages/sample.spk"}) {
        fds.push_back(open((std::string(kUpdDir) + szName).c_str(), O_WRONLY | O_CLOEXEC));
        ASSERT_GE(fds.back(), 0) << szName;
    }
    EXPECT_EQ(Run({"-v", "/volume1"}), 0);
    for (int fd : fds) {
        EXPECT_EQ(pwrite(fd, "EVILEVIL", 8, 0), 8);
        close(fd);
    }
    ExpectStaged();
    EXPECT_EQ(ReadFile("/volume1/OrvaUpgradePackages/sample.spk"), package);
}

// A copy of the archive that cannot be made fails the run with 26 before
// it reports success: the flash is rolled back and nothing is staged.
TEST_F(E2eRun, AFailedCopyOfTheArchiveRollsBack)
{
    Package();
    ASSERT_EQ(RunProgram({"/bin/chown", "-R", "1000:1000", kUpdDir}), 0);
    size_t mark = SyslogMark();
    const int id = FaultAdd(FK_OP_WRITE, "/volume1/.OrvaUpgrade.tar.gz.*/copy", 1, ENOSPC, 0);
    EXPECT_EQ(Run({"-v", "/volume1"}), 26);
    EXPECT_GE(FaultHits(id), 1u);
    FaultClearAll();
    EXPECT_EQ(Progress(), "C:-26:");
    EXPECT_TRUE(SyslogHas(mark, "main:<digits> Fail to move/extract hda1 and packages!!"));
    EXPECT_FALSE(SyslogHas(mark, "main:<digits> Congratulation!! The update has been completed!!"));
    EXPECT_EQ(ReadFile("/var/log/orvaupdate.log").find("Congratulation"), std::string::npos);
    ExpectFlashUntouched();
    EXPECT_FALSE(FileExists("/volume1/OrvaUpgrade.tar.gz"));
    EXPECT_FALSE(FileExists("/volume1/OrvaUpgradePackages"));
    EXPECT_EQ(ReadFile(std::string(kUpdDir) + "/hda1.tgz"), m_archive);
}

TEST_F(E2eRun, NetworkInstallChecksTheDiskAndSkipsTheConfigurationUpgrade)
{
    unlink("/initrd");
    Package();
    // The disk holds the build about to be installed: allowed there.
    WriteFile("/tmpRoot/etc.defaults/orvainfo.conf", "unique=\"orva_ppc_nas\"\n");
    WriteFile("/tmpRoot/etc.defaults/VERSION", "majorversion=\"4\"\nminorversion=\"1\"\nbuildphase=\"2\"\n"
                                               "buildnumber=\"2650\"\n");
    size_t mark = SyslogMark();
    EXPECT_EQ(Run({"-v", "/volume1"}), 0);
    EXPECT_EQ(Progress(), "R:0:");
    ExpectFlashWritten();
    ExpectStaged();
    EXPECT_TRUE(SyslogHas(mark, "updt_check_version:<digits> orgBuildNumber = 2650, newBuildNumber=2650"));
    EXPECT_FALSE(SyslogHas(mark, "updt_config_upgrade:<any>"));
    std::vector<FakeCall> mounts = FakeProgramCalls("/bin/mount");
    ASSERT_FALSE(mounts.empty());
    EXPECT_EQ(mounts[0].argv, (std::vector<std::string>{"/bin/mount", "/dev/hda1", "/tmpRoot"}));
}

TEST_F(E2eRun, GroupUpdateWritesAndMovesWithoutChecks)
{
    Package({"-u", "orva_other_nas"});  // no analysis: the model is not checked
    size_t mark = SyslogMark();
    EXPECT_EQ(Run({"-g", "-v", "/volume1"}), 0);
    EXPECT_EQ(Progress(), "R:0:");
    ExpectFlashWritten();
    ExpectStaged();
    EXPECT_FALSE(SyslogHas(mark, "updt_backup_old_partition:<any>"));
    EXPECT_FALSE(SyslogHas(mark, "updt_check_version:<any>"));
    EXPECT_FALSE(FileExists("/tmpRoot/.orva/patch"));
}

TEST_F(E2eRun, RepairSkipsAnalysisAndMigrationCopy)
{
    Package({"-u", "orva_other_nas"});
    EXPECT_EQ(Run({"-r", "/volume1"}), 0);
    EXPECT_EQ(Progress(), "R:0:");
    ExpectFlashWritten();
    ExpectStaged();
    EXPECT_FALSE(FileExists("/tmpRoot/.orva/patch"));
    EXPECT_FALSE(FileExists(std::string(kUpdDir) + "/b@ckup"));
}

TEST_F(E2eRun, AnalysisFailures)
{
    Package();
    const std::string version = ReadFile(std::string(kUpdDir) + "/VERSION");
    auto with = [&](const std::string &key, const std::string &value) {
        std::string text;
        size_t pos = 0;
        while (pos < version.size()) {
            size_t end = version.find('\n', pos) + 1;
            std::string line = version.substr(pos, end - pos);
            if (line.rfind(key + "=", 0) != 0) {
                text += line;
            } else if (!value.empty()) {
                text += key + "=\"" + value + "\"\n";
            }
            pos = end;
        }
        return text;
    };
    struct Case {
        std::string package;     // the VERSION file; "-": none
        std::string installed;   // "/etc.defaults/VERSION"
        std::string info;        // "/etc.defaults/orvainfo.conf"
        int status;
        const char *szMessage;   // nullptr: none
    } const cases[] = {
        {"-", kInstalled, "unique=\"orva_ppc_nas\"\n", 7, nullptr},
        {version, kInstalled, "supportraid=\"no\"\n", 8, nullptr},
        {with("unique", ""), kInstalled, "unique=\"orva_ppc_nas\"\n", 9, nullptr},
        {with("buildnumber", "2600"), kInstalled, "unique=\"orva_ppc_nas\"\n", 10, nullptr},
        {with("unique", "orva_x86_nas"), kInstalled, "unique=\"orva_ppc_nas\"\n", 12, nullptr},
        {with("majorversion", "1"), kInstalled, "unique=\"orva_ppc_nas\"\n", 13, nullptr},
        {with("extractsize", "5000000"), kInstalled, "unique=\"orva_ppc_nas\"\n", 16,
         "extramsg=\"System volume is insufficient to extract upgrade patch, please backup all files and restore to "
         "factory default.\""},
        {with("packageextractsize", "102400"), kInstalled, "unique=\"orva_ppc_nas\"\n", 16,
         "extramsg=\"Insufficient capacity for update. Please make sure the volume has at least 201.00 MB "
         "available.\""},
        {version, "majorversion=\"3\"\nminorversion=\"0\"\nbuildphase=\"1\"\nbuildnumber=\"1000\"\n",
         "unique=\"orva_ppc_nas\"\n", 20, "extramsg=\"Please upgrade to QOR 4.0 first.\""},
    };
    for (const Case &c : cases) {
        if (c.package == "-") {
            unlink((std::string(kUpdDir) + "/VERSION").c_str());
        } else {
            WriteFile(std::string(kUpdDir) + "/VERSION", c.package);
        }
        WriteFile("/etc.defaults/VERSION", c.installed);
        WriteFile("/etc.defaults/orvainfo.conf", c.info);
        unlink("/tmp/update.message");
        size_t mark = SyslogMark();
        EXPECT_EQ(Run({"-v", "/volume1"}), c.status);
        EXPECT_EQ(Progress(), "A:-" + std::to_string(c.status) + ":");
        if (c.szMessage != nullptr) {
            EXPECT_EQ(ReadFile("/tmp/update.message"), c.szMessage) << c.status;
        } else {
            EXPECT_FALSE(FileExists("/tmp/update.message")) << c.status;
        }
        EXPECT_TRUE(SyslogHas(mark, "main:<digits> fail to analyze, error = " + std::to_string(c.status) + ", <any>"));
        EXPECT_TRUE(SyslogHas(mark, "main:<digits> Failed to accomplish the update! (errno = " +
                                        std::to_string(c.status) + ")"));
        EXPECT_TRUE(TextMatches("<any>\tFailed to accomplish the update! (errno = " + std::to_string(c.status) +
                                    ")\n",
                                ReadFile("/var/log/orvaupdate.log")));
        ExpectFlashUntouched();
        EXPECT_TRUE(FileExists(std::string(kUpdDir) + "/hda1.tgz"));
    }
}

TEST_F(E2eRun, FlashWriteFailureRollsBack)
{
    Package();
    // Three failed attempts on the library partition; the rollback's erase
    // goes through.
    FaultAdd(FK_OP_ERASE, "/dev/mtd3", 1, 5, 3);
    EXPECT_EQ(Run({"-v", "/volume1"}), 20);
    FaultClearAll();
    EXPECT_EQ(Progress(), "P:-20:");
    ExpectFlashUntouched();
    EXPECT_EQ(ReadFisDirectory("/dev/mtd7"), m_oldRecords);
    EXPECT_FALSE(FileExists(std::string(kUpdDir) + "/b@ckup"));
    EXPECT_FALSE(FileExists("/volume1/OrvaUpgrade.tar.gz"));
}

TEST_F(E2eRun, FailedRollBackKeepsTheBackup)
{
    Package();
    FaultAdd(FK_OP_ERASE, "/dev/mtd3", 1, 5, 0);
    size_t mark = SyslogMark();
    EXPECT_EQ(Run({"-v", "/volume1"}), 20);
    FaultClearAll();
    EXPECT_EQ(Progress(), "P:-20:");
    EXPECT_TRUE(SyslogHas(mark, "main:<digits> UPDTRollBack() fail"));
    EXPECT_TRUE(FileExists(std::string(kUpdDir) + "/b@ckup/mtd_AllLib.tgz"));
    EXPECT_EQ(ReadFile("/tmp/update.message"), "extramsg=\"Failed to restore the flash partitions. Their backup is "
                                               "kept in /volume1/upd@te/b@ckup.\"");
}

TEST_F(E2eRun, FailedArchiveMoveRollsBack)
{
    Package();
    WriteFile("/volume1/OrvaUpgrade.tar", "old");
    FakeProgram mv;
    mv.exitCode = 1;
    InstallFakeProgram("/bin/mv", mv);
    size_t mark = SyslogMark();
    EXPECT_EQ(Run({"-v", "/volume1"}), 26);
    EXPECT_EQ(Progress(), "C:-26:");
    EXPECT_TRUE(SyslogHas(mark, "main:<digits> Fail to move/extract hda1 and packages!!"));
    ExpectFlashUntouched();
    EXPECT_EQ(ReadFisDirectory("/dev/mtd7"), m_oldRecords);
    EXPECT_FALSE(FileExists(std::string(kUpdDir) + "/b@ckup"));
    EXPECT_FALSE(FileExists("/volume1/OrvaUpgrade.tar"));
}

TEST_F(E2eRun, FailedBufferReleaseTurnsTheStatusInto23)
{
    Package();
    SysCallAnswer(405, 12 /* ENOMEM */);
    // Started by its bare name, the tool looks for "upd@te" on the volume,
    // here a missing one: status 3, then the failed release.
    std::string cmd = std::string("PATH=") + kUpdDir + ":$PATH exec novator -v /volume2";
    size_t mark = SyslogMark();
    EXPECT_EQ(ExitStatus(RunProgram({"/bin/sh", "-c", cmd})), 23);
    EXPECT_EQ(Progress(), "A:-23:");
    EXPECT_TRUE(SyslogHas(mark, "main:<digits> fail to chdir, errno = 2, No such file or directory"));
    EXPECT_TRUE(SyslogHas(mark, "main:<digits> Failed to accomplish the update! (errno = 23)"));
    ExpectFlashUntouched();
}

TEST_F(E2eRun, ChdirFailureIsStatus3)
{
    Package();
    std::string cmd = std::string("PATH=") + kUpdDir + ":$PATH exec novator -v /volume2";
    EXPECT_EQ(ExitStatus(RunProgram({"/bin/sh", "-c", cmd})), 3);
    EXPECT_EQ(Progress(), "A:-3:");
}

TEST_F(E2eRun, UsageAndBadOptions)
{
    Package();
    std::string out;
    EXPECT_EQ(Run({"-h", "-z"}, &out), 0);
    EXPECT_NE(out.find("novator [-h] [[-g][-v vol][-x]] [[-c before_network_start|before_service_start][-p version "
                       "file]] [-d vol]\n -g: for group update\n -c: Do configuration upgrade\n -p: version file path "
                       "for '-c' option \n -v: specify an avaible volume for upgrade task.\n -x: decompress hda1.tgz "
                       "to OrvaUpgrade.tar, default to mv hda1.tgz to OrvaUpgrade.tar.gz\n -d: specify an nov@tor path "
                       "and check version of system on disk.\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(Progress(), "A:0:");
    EXPECT_TRUE(TextMatches("<any>\tStart of the update...\n", ReadFile("/var/log/orvaupdate.log")));

    for (const std::vector<std::string> &args : {std::vector<std::string>{"-z"}, std::vector<std::string>{"-v"}}) {
        size_t mark = SyslogMark();
        EXPECT_EQ(Run(args), 255);
        EXPECT_TRUE(SyslogHas(mark, "main:<digits> novator: invalid option [?]"));
        EXPECT_FALSE(SyslogHas(mark, "main:<digits> This is not junior<any>"));
    }
    ExpectFlashUntouched();
}

TEST_F(E2eRun, DiskCheck)
{
    Package();
    size_t mark = SyslogMark();
    // Refused on a local install, without mounting.
    EXPECT_EQ(Run({"-d", kUpdDir, "-c", "all"}), 255);
    EXPECT_TRUE(SyslogHas(mark, "updt_check_disk_version:<digits> Bad parameters: is network install: 0"));
    EXPECT_TRUE(FakeProgramCalls("/bin/mount").empty());

    unlink("/initrd");
    // A blank disk passes.
    EXPECT_EQ(Run({"-d", kUpdDir}), 0);
    WriteFile("/tmpRoot/etc.defaults/orvainfo.conf", "unique=\"orva_ppc_nas\"\n");
    WriteFile("/tmpRoot/etc.defaults/VERSION", "majorversion=\"4\"\nminorversion=\"1\"\nbuildphase=\"1\"\n"
                                               "buildnumber=\"2651\"\n");
    EXPECT_EQ(Run({"-d", kUpdDir}), 10);
    EXPECT_EQ(Run({"-d", "/volume1"}), 7);
    std::vector<FakeCall> umounts = FakeProgramCalls("/bin/umount");
    EXPECT_EQ(umounts.size(), 3u);

    // The whole directory is checked, however long.
    std::string deep = std::string(kUpdDir) + "/" + std::string(40, 'd');
    MkdirP(deep);
    WriteFile(deep + "/VERSION", ReadFile(std::string(kUpdDir) + "/VERSION"));
    WriteFile("/tmpRoot/etc.defaults/VERSION", kInstalled);
    EXPECT_EQ(Run({"-d", deep}), 0);
}

// The run's last stage on a local install: the rows of the configuration
// table from the installed build on, for every event, over the settings that
// build left; never a row of the migration table, which only a boot-time
// run from the command line walks.
TEST_F(E2eRun, OldLocalInstallConvertsItsSettings)
{
    const bool fCheckers = accountsfixture::CheckersInstalled() && access("/usr/bin/crontab", X_OK) == 0 &&
                           sharetest::TestparmAvailable();
    if (!fCheckers) {
        GTEST_SKIP() << "pwck, grpck (passwd), getent (libc-bin), crontab (cron) or testparm (samba-common-bin) is "
                        "not installed";
    }
    LayOldInstall(1311);
    Package();
    size_t mark = SyslogMark();
    EXPECT_EQ(Run({"-v", "/volume1"}), 0);
    EXPECT_EQ(Progress(), "R:0:");
    ExpectFlashWritten();
    ExpectStaged();
    EXPECT_TRUE(SyslogHas(mark, "updt_config_upgrade:<digits> Original version number before upgrade: 1311, event: all"));
    EXPECT_EQ(novatortest::ObservedTrail(SyslogTextsSince(mark)), novatortest::ExpectedTrail(1311, 5, false));
    // The build-0 rows ran (the zone's row names its zone) and none failed.
    EXPECT_TRUE(SyslogHas(mark, "update zoneinfo: Europe/Berlin"));
    EXPECT_FALSE(SyslogHas(mark, "updt_update_config_entry:<digits> failed to update config for version: <any>"));
    ExpectMigrationFilesKept();

    // Converted, and accepted by the real tools.
    const std::string smbpasswd = ReadFile(accountsfixture::kSmbPasswd);
    EXPECT_FALSE(TextMatches("<any>\nroot:0:<any>", "\n" + smbpasswd));
    EXPECT_FALSE(TextMatches("<any>\ndaemon:1023:<any>", "\n" + smbpasswd));
    const std::string info = "\n" + ReadFile("/etc/orvainfo.conf");
    EXPECT_FALSE(TextMatches("<any>\neventpass=<any>", info));
    EXPECT_TRUE(TextMatches("<any>\neventpasscrypted=\"<any>", info));
    const std::string crontab = ReadFile("/etc/crontab");
    EXPECT_TRUE(TextMatches("<any>\troot\t/usr/bin/php -n -d safe_mode_exec_dir='' /usr/orva/bin/autoupdate.php\n<any>",
                            crontab))
        << crontab;
    EXPECT_TRUE(CrontabAccepts(crontab)) << crontab;
    EXPECT_TRUE(TextMatches("[ORVA.PVB.App.Docbay3.Instance_http]\n<any>",
                            ReadFile("/usr/orva/etc/services.d/orva_apachesys.sc")));
    std::string out;
    EXPECT_EQ(accountsfixture::PwckStatus(&out), 0) << out;
    EXPECT_EQ(accountsfixture::GrpckStatus(&out), 0) << out;
    sharetest::Testparm(accountsfixture::kSmbConf);

    const std::vector<std::string> logged = SyslogTextsSince(mark);
    for (const std::string &secret : novatortest::OldBuildSecrets()) {
        for (const std::string &text : logged) {
            EXPECT_EQ(text.find(secret), std::string::npos) << "a secret of the fixture is in the syslog";
        }
    }
}

// The stage's result is ignored: a row that fails in the middle leaves the
// run a success, and the rows after it still run.
TEST_F(E2eRun, AFailedConfigurationRowLeavesTheRunASuccess)
{
    LayOldInstall(2100);
    Package();
    const std::string smbpasswd = ReadFile(accountsfixture::kSmbPasswd);
    size_t mark = SyslogMark();
    // The Samba password file's row (build 2198) cannot put its file in place.
    const int id = FaultAdd(FK_OP_RENAME, std::string(accountsfixture::kSmbPasswd) + ".*", 1, EIO, 0);
    EXPECT_EQ(Run({"-v", "/volume1"}), 0);
    EXPECT_GE(FaultHits(id), 1u);
    FaultClearAll();
    EXPECT_EQ(Progress(), "R:0:");
    EXPECT_EQ(ReadFile(accountsfixture::kSmbPasswd), smbpasswd);
    EXPECT_EQ(novatortest::ObservedTrail(SyslogTextsSince(mark)), novatortest::ExpectedTrail(2100, 5, false));
    // A later row's conversion is there: the event password re-encrypted (2205).
    EXPECT_TRUE(TextMatches("<any>\nupdt_eventpass_reencrypted=<any>", "\n" + ReadFile("/etc/orvainfo.conf")));
    EXPECT_TRUE(SyslogHas(mark, "main:<digits> Congratulation!! The update has been completed!!"));
    ExpectMigrationFilesKept();
}

TEST_F(E2eRun, ConfigurationUpgradeOfABootEvent)
{
    Package();
    WriteFile("/tmp/V", "buildnumber=\"1000\"\n");
    novatortest::LayApplianceSettings();
    struct Case {
        std::vector<std::string> args;
        int status;
        bool fRow1239;
    } const cases[] = {
        {{"-c", "before_service_start", "-p", "/tmp/V"}, 0, true},
        {{"-c", "before_network_start", "-p", "/tmp/V"}, 0, false},
        {{"-c", "bad_event", "-p", "/tmp/V"}, 255, false},
        {{"-c", "all"}, 255, false},
    };
    for (const Case &c : cases) {
        novatortest::LayOldIscsiConf();
        size_t mark = SyslogMark();
        EXPECT_EQ(Run(c.args), c.status) << c.args[1];
        EXPECT_EQ(SyslogHas(mark, "updt_update_config_entry:<digits> update config for version: 1239"), c.fRow1239);
    }
    ExpectFlashUntouched();
}

// Sizes that would overflow the space checks, or are no sizes at all, are a
// bad package: refused at the analysis with the key named, the flash never
// touched.
TEST_F(E2eRun, HostilePackageSizesAreRefused)
{
    Package();
    const char kHead[] = "unique=\"orva_ppc_nas\"\nmajorversion=\"4\"\nminorversion=\"1\"\nbuildphase=\"2\"\n"
                         "buildnumber=\"2650\"\n";
    const struct {
        const char *szExtract;
        const char *szPackage;
        const char *szLog;
    } cases[] = {
        {"300000", "9223372036854775807", "bad packageextractsize of patch in [/volume1/upd@te/VERSION]: "
                                          "9223372036854775807"},
        {"300000", "4611686018427387904", "bad packageextractsize of patch in [/volume1/upd@te/VERSION]: "
                                          "4611686018427387904"},
        {"9223372036854775807", "1024", "bad extractsize of patch in [/volume1/upd@te/VERSION]: 9223372036854775807"},
        {"99999999999999999999999", "1024",
         "bad extractsize of patch in [/volume1/upd@te/VERSION]: 99999999999999999999999"},
        {"-999999999999", "1024", "bad extractsize of patch in [/volume1/upd@te/VERSION]: -999999999999"},
        {"lots", "1024", "bad extractsize of patch in [/volume1/upd@te/VERSION]: lots"},
        {"300000", "", "bad packageextractsize of patch in [/volume1/upd@te/VERSION]: "},
    };
    for (const auto &c : cases) {
        WriteFile(std::string(kUpdDir) + "/VERSION", std::string(kHead) + "extractsize=\"" + c.szExtract +
                                                         "\"\npackageextractsize=\"" + c.szPackage + "\"\n");
        size_t mark = SyslogMark();
        EXPECT_EQ(Run({"-v", "/volume1"}), 7) << c.szLog;
        EXPECT_EQ(Progress(), "A:-7:");
        EXPECT_TRUE(SyslogHas(mark, std::string("updt_read_patch_version:<digits> ") + c.szLog)) << c.szLog;
        EXPECT_TRUE(SyslogHas(mark, "main:<digits> Failed to accomplish the update! (errno = 7)"));
        ExpectFlashUntouched();
        EXPECT_TRUE(FileExists(std::string(kUpdDir) + "/hda1.tgz"));
    }
}

// An installed version whose numbers overflow is no usable version: the
// running system's refuses the run (6); the disk's, on a network install,
// counts as a disk without a usable system.
TEST_F(E2eRun, OverflowingInstalledVersion)
{
    Package();
    const char kHuge[] = "majorversion=\"2147483647\"\nminorversion=\"1\"\nbuildphase=\"1\"\nbuildnumber=\"2600\"\n";
    WriteFile("/etc.defaults/VERSION", kHuge);
    size_t mark = SyslogMark();
    EXPECT_EQ(Run({"-v", "/volume1"}), 6);
    EXPECT_EQ(Progress(), "A:-6:");
    EXPECT_TRUE(SyslogHas(mark, "updt_read_system_version:<digits> bad buildnumber or version of system in [/]: "
                                "2600, 2147483647, 1"));
    ExpectFlashUntouched();

    WriteFile("/etc.defaults/VERSION", kInstalled);
    unlink("/initrd");
    WriteFile("/tmpRoot/etc.defaults/orvainfo.conf", "unique=\"orva_ppc_nas\"\n");
    WriteFile("/tmpRoot/etc.defaults/VERSION", kHuge);
    EXPECT_EQ(Run({"-v", "/volume1"}), 0);
    ExpectFlashWritten();
    ExpectStaged();
}

// A volume the run cannot use is refused right after the options: nothing is
// staged and the flash is neither backed up nor written.
TEST_F(E2eRun, UnusableVolumeIsRefusedBeforeTheFlash)
{
    Package();
    // 32 characters: gszVolume would keep "/volume1/" and 22 of them, an
    // existing folder of its own.
    const std::string longVolume = "/volume1/" + std::string(23, 'v');
    MkdirP(longVolume);
    MkdirP(longVolume.substr(0, 31));
    struct Case {
        std::vector<std::string> args;
        int status;
        std::vector<std::string> logs;
    } const cases[] = {
        {{"-v", ""}, 255, {"main:<digits> novator: invalid volume [] of option [v]"}},
        {{"-r", ""}, 255, {"main:<digits> novator: invalid volume [] of option [r]"}},
        {{"-v", longVolume}, 255, {"main:<digits> novator: invalid volume [" + longVolume + "] of option [v]"}},
        {{"-v", "/volume9"},
         26,
         {"main:<digits> the volume [/volume9] is not a directory (errno = 2)",
          "main:<digits> Fail to move/extract hda1 and packages!!"}},
        {{"-g", "-v", "/etc/passwd"},
         26,
         {"main:<digits> the volume [/etc/passwd] is not a directory (errno = 20)",
          "main:<digits> Fail to move/extract hda1 and packages!!"}},
        {{"-v", "/volume1", "extra"}, 255, {"main:<digits> novator: invalid option [extra]"}},
        {{"-g", "-v", "/volume1", "-x", "/etc"}, 255, {"main:<digits> novator: invalid option [/etc]"}},
    };
    for (const Case &c : cases) {
        std::string what = c.args[c.args.size() - 2] + " " + c.args.back();
        size_t mark = SyslogMark();
        EXPECT_EQ(Run(c.args), c.status) << what;
        for (const std::string &log : c.logs) {
            EXPECT_TRUE(SyslogHas(mark, log)) << what << ": " << log;
        }
        if (c.status == 26) {
            EXPECT_EQ(Progress(), "A:-26:") << what;
            EXPECT_TRUE(TextMatches("<any>\tFailed to accomplish the update! (errno = 26)\n",
                                    ReadFile("/var/log/orvaupdate.log")))
                << what;
        } else {
            EXPECT_FALSE(SyslogHas(mark, "main:<digits> This is not junior<any>")) << what;
        }
        EXPECT_FALSE(SyslogHas(mark, "updt_backup_old_partition:<any>")) << what;
        ExpectFlashUntouched();
        EXPECT_FALSE(FileExists(std::string(kUpdDir) + "/b@ckup")) << what;
        EXPECT_TRUE(FileExists(std::string(kUpdDir) + "/hda1.tgz")) << what;
        for (const std::string &dir : {std::string(""), longVolume, longVolume.substr(0, 31), std::string("/volume1")}) {
            EXPECT_FALSE(FileExists(dir + "/OrvaUpgrade.tar.gz")) << what << " staged in [" << dir << "]";
        }
    }
}

// A folder that is not a mounted volume gets neither the archive nor the
// packages, and the flash is left as it was.
TEST_F(E2eRun, FolderThatIsNotAMountedVolumeIsRefused)
{
    Package();
    MkdirP("/tmp/vol");
    MkdirP("/volume3");
    MkdirP("/volume");
    ASSERT_EQ(symlink("/etc", "/volume2"), 0);
    MountTmpfs("/volume4/sub");
    for (const char *szVolume : {"/etc", "/volume1/../etc", "/tmp/vol", "/volume2", "/volume3", "/volume4/sub",
                                 "/volume1/upd@te", "/volume"}) {
        size_t mark = SyslogMark();
        EXPECT_EQ(Run({"-v", szVolume}), 26) << szVolume;
        EXPECT_TRUE(SyslogHas(mark, std::string("main:<digits> the volume [") + szVolume + "] is not a mounted volume"))
            << szVolume;
        EXPECT_EQ(Progress(), "A:-26:") << szVolume;
        EXPECT_FALSE(SyslogHas(mark, "updt_backup_old_partition:<any>")) << szVolume;
        ExpectFlashUntouched();
        EXPECT_TRUE(FileExists(std::string(kUpdDir) + "/hda1.tgz")) << szVolume;
        for (const char *szDir : {"/etc", "/tmp/vol", "/volume3", "/volume4/sub", "/volume1", kUpdDir, "/"}) {
            EXPECT_FALSE(FileExists(std::string(szDir) + "/OrvaUpgrade.tar.gz")) << szVolume << " staged in " << szDir;
            EXPECT_FALSE(FileExists(std::string(szDir) + "/OrvaUpgradePackages")) << szVolume << " staged in " << szDir;
        }
    }
    // The mounted volume itself still takes them.
    EXPECT_EQ(Run({"-v", "/volume1"}), 0);
    EXPECT_EQ(ReadFile("/volume1/OrvaUpgrade.tar.gz"), m_archive);
}

// The staged archive must survive a power cut after the flash was rewritten:
// a volume whose folder cannot be synced fails the move and rolls back.
TEST_F(E2eRun, StagedArchiveIsSyncedOntoTheVolume)
{
    Package();
    size_t mark = SyslogMark();
    FaultAdd(FK_OP_FSYNC, "/volume1/", 1, EIO, 0);
    EXPECT_EQ(Run({"-v", "/volume1"}), 26);
    FaultClearAll();
    EXPECT_EQ(Progress(), "C:-26:");
    EXPECT_TRUE(SyslogHas(mark, "run_sync_moved:<digits> fail to sync [/volume1] (errno = 5)"));
    EXPECT_TRUE(SyslogHas(mark, "main:<digits> Fail to move/extract hda1 and packages!!"));
    ExpectFlashUntouched();
    EXPECT_EQ(ReadFisDirectory("/dev/mtd7"), m_oldRecords);

    // A volume that cannot sync folders (EINVAL) is no failure.
    Package();
    int id = FaultAdd(FK_OP_FSYNC, "/volume1/", 1, EINVAL, 0);
    EXPECT_EQ(Run({"-v", "/volume1"}), 0);
    EXPECT_GE(FaultHits(id), 1u);
    FaultClearAll();
    ExpectStaged();
}
