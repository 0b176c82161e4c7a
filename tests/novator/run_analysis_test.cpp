/*
 * Exercises the checks made before an upgrade: reading the package and system versions, comparing
 * them, and confirming that the partition and the volumes have room. Most tests are tables of
 * cases that lay files or fake programs, call one function and then compare its return value, its
 * status code and its log line. A syslog mark is taken before a call so that only lines logged
 * after it can match. Several cases sit exactly on a limit or one step past it, so a changed limit
 * shows up here.
 */
#include <unistd.h>

#include <string>

#include "novator/updt.h"
#include "sandbox/disk_harness.h"
#include "sandbox/harness.h"

using namespace orvatest;

namespace {

// A complete and valid package file. The failing cases are made from it by dropping one key, or by
// dropping keys and adding bad values, so a key that becomes required must be added here too.
const char kPackage[] =
    "unique=\"orva_ppc_nas\"\nmajorversion=\"4\"\nminorversion=\"1\"\nbuildphase=\"2\"\nbuildnumber=\"2650\"\n"
    "extractsize=\"300000\"\npackageextractsize=\"102400\"\n";

// Copies the text line by line and leaves out the lines that set key. The last line must end with
// a newline, since the scan moves on by the position of the next one.
std::string Without(const std::string &text, const std::string &key)
{
    std::string out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos) + 1;
        std::string line = text.substr(pos, end - pos);
        // The match is tied to the start of the line and includes the equals sign, so removing
        // extractsize leaves packageextractsize in place.
        if (line.rfind(key + "=", 0) != 0) {
            out += line;
        }
        pos = end;
    }
    return out;
}

// Lays the two files a system version is read from below root. An empty unique leaves
// orvainfo.conf out, which is how the missing-model case is made.
void System(const std::string &root, const std::string &unique, const std::string &version)
{
    if (!unique.empty()) {
        WriteFile(root + "/etc.defaults/orvainfo.conf", "unique=\"" + unique + "\"\n");
    }
    WriteFile(root + "/etc.defaults/VERSION", version);
}

SYSVERSION Sys(int major, int minor, int build)
{
    SYSVERSION s = {};
    snprintf(s.szUnique, sizeof(s.szUnique), "orva_ppc_nas");
    s.major = major;
    s.minor = minor;
    // The combined version holds two digits of the minor number: 4 and 1 give 401, 3 and 99 give
    // 399. The rule tests expect these values in the log.
    s.version = major * 100 + minor % 100;
    // The fixed phase shows up in the expected upgrade line as the third number, as in 4.1.1.2650;
    // Patch uses 2 so that the two sides can be told apart.
    s.buildphase = 1;
    s.buildnumber = build;
    return s;
}

PATCHVERSION Patch(int major, int minor, int build)
{
    PATCHVERSION p = {};
    snprintf(p.szUnique, sizeof(p.szUnique), "orva_ppc_nas");
    p.major = major;
    p.minor = minor;
    p.version = major * 100 + minor % 100;
    p.buildphase = 2;
    p.buildnumber = build;
    return p;
}

}  // namespace

TEST(RunAnalysis, ReadsThePackageVersion)
{
    WriteFile("/up/VERSION", kPackage);
    PATCHVERSION v = {};
    int status = 0;
    ASSERT_EQ(UPDTReadPatchVersion("/up", &v, &status), 0);
    EXPECT_STREQ(v.szUnique, "orva_ppc_nas");
    EXPECT_EQ(v.major, 4);
    EXPECT_EQ(v.minor, 1);
    EXPECT_EQ(v.buildphase, 2);
    EXPECT_EQ(v.buildnumber, 2650);
    // The version is not a key of the file; it is worked out from major 4 and minor 1.
    EXPECT_EQ(v.version, 401);
    EXPECT_EQ(v.extractsize, 300000);
    EXPECT_EQ(v.packageextractsize, 102400);
}

TEST(RunAnalysis, BadPackageVersionFiles)
{
    // One row for each way the file can be bad. Only the missing unique key gives status 9, and it
    // logs nothing; the other rows give 7 with a line of their own. The row named build0 shows
    // that the log repeats the raw text x, and v099 that a combined version of 99 is refused
    // although both numbers can be read.
    struct Case {
        const char *szName;
        std::string content;  // "" with fDir: a directory
        bool fDir;
        mode_t mode;
        int status;
        const char *szLog;  // nullptr: nothing logged
    } const cases[] = {
        {"missing", "", false, 0, 7, "updt_read_patch_version:<digits> the file [/up/missing/VERSION]"},
        {"empty", "", false, 0644, 7, "updt_read_patch_version:<digits> the file [/up/empty/VERSION]"},
        {"dir", "", true, 0, 7, "updt_read_patch_version:<digits> the file [/up/dir/VERSION]"},
        {"unreadable", kPackage, false, 0244, 7, "updt_read_patch_version:<digits> the file [/up/unreadable/VERSION]"},
        {"nounique", Without(kPackage, "unique"), false, 0644, 9, nullptr},
        {"nomajor", Without(kPackage, "majorversion"), false, 0644, 7,
         "updt_read_patch_version:<digits> Fail to read new major version"},
        {"nominor", Without(kPackage, "minorversion"), false, 0644, 7,
         "updt_read_patch_version:<digits> Fail to read new minor version"},
        {"nophase", Without(kPackage, "buildphase"), false, 0644, 7,
         "updt_read_patch_version:<digits> Fail to read new build phase"},
        {"nobuild", Without(kPackage, "buildnumber"), false, 0644, 7,
         "updt_read_patch_version:<digits> Fail to read new build number"},
        {"noextract", Without(kPackage, "extractsize"), false, 0644, 7,
         "updt_read_patch_version:<digits> Fail to get patch size"},
        {"nopackage", Without(kPackage, "packageextractsize"), false, 0644, 7,
         "updt_read_patch_version:<digits> Fail to get package size"},
        {"build0", Without(kPackage, "buildnumber") + "buildnumber=\"x\"\n", false, 0644, 7,
         "updt_read_patch_version:<digits> bad buildnumber or version of patch in [/up/build0/VERSION]: x, 4, 1"},
        {"v099", Without(Without(kPackage, "majorversion"), "minorversion") + "majorversion=\"0\"\nminorversion=\"99\"\n",
         false, 0644, 7,
         "updt_read_patch_version:<digits> bad buildnumber or version of patch in [/up/v099/VERSION]: 2650, 0, 99"},
    };
    for (const Case &c : cases) {
        std::string dir = std::string("/up/") + c.szName;
        MkdirP(dir);
        if (c.fDir) {
            MkdirP(dir + "/VERSION");
        } else if (c.mode != 0) {
            // A mode of 0 means that no file is laid at all, which makes the missing case. The
            // mode 0244 lets the owner write but not read.
            WriteFile(dir + "/VERSION", c.content, c.mode);
        }
        PATCHVERSION v = {};
        // Starts at 0 so that the expected code can only come from the call.
        int status = 0;
        size_t mark = SyslogMark();
        EXPECT_EQ(UPDTReadPatchVersion(dir.c_str(), &v, &status), -1) << c.szName;
        EXPECT_EQ(status, c.status) << c.szName;
        if (c.szLog != nullptr) {
            EXPECT_TRUE(SyslogHas(mark, c.szLog));
        } else {
            // Here silence is part of the contract: a line logged by the call fails the case.
            EXPECT_TRUE(SyslogTextsSince(mark).empty()) << c.szName;
        }
    }
}

TEST(RunAnalysis, ReadsTheSystemVersion)
{
    const std::string version = "majorversion=\"4\"\nminorversion=\"1\"\nbuildphase=\"3\"\nbuildnumber=\"2600\"\n";
    System("/tmpRoot", "orva_ppc_nas", version);
    SYSVERSION v = {};
    int status = 0;
    ASSERT_EQ(UPDTReadSystemVersion("/tmpRoot", &v, &status), 0);
    EXPECT_STREQ(v.szUnique, "orva_ppc_nas");
    EXPECT_EQ(v.version, 401);
    EXPECT_EQ(v.buildphase, 3);
    EXPECT_EQ(v.buildnumber, 2600);

    // The system side separates its causes by status: 8 when the model identifier cannot be read,
    // 6 for trouble with the version file. An identifier of x is enough for the later rows, as its
    // value is not judged while reading. The double slash in the logged paths comes from joining
    // the root and an absolute path, and the patterns depend on it.
    struct Case {
        const char *szRoot;
        std::string unique;
        std::string version;
        int status;
        const char *szLog;
    } const cases[] = {
        {"/r1", "", version, 8, "updt_read_system_version:<digits> fail to read company in /r1//etc.defaults/orvainfo.conf"},
        {"/r2", "x", Without(version, "majorversion"), 6,
         "updt_read_system_version:<digits> fail to read major version in /r2//etc.defaults/VERSION"},
        {"/r3", "x", Without(version, "minorversion"), 6,
         "updt_read_system_version:<digits> fail to read minor version in /r3//etc.defaults/VERSION"},
        {"/r4", "x", Without(version, "buildphase"), 6,
         "updt_read_system_version:<digits> fail to read buildphase in /r4//etc.defaults/VERSION"},
        {"/r5", "x", Without(version, "buildnumber"), 6,
         "updt_read_system_version:<digits> fail to read buildnumber in /r5//etc.defaults/VERSION"},
        {"/r6", "x", Without(version, "buildnumber") + "buildnumber=\"0\"\n", 6,
         "updt_read_system_version:<digits> bad buildnumber or version of system in [/r6]: 0, 4, 1"},
    };
    for (const Case &c : cases) {
        System(c.szRoot, c.unique, c.version);
        int st = 0;
        size_t mark = SyslogMark();
        EXPECT_EQ(UPDTReadSystemVersion(c.szRoot, &v, &st), -1) << c.szRoot;
        EXPECT_EQ(st, c.status) << c.szRoot;
        EXPECT_TRUE(SyslogHas(mark, c.szLog));
    }
}

TEST(RunAnalysis, VersionRules)
{
    // The rows show which rule wins and what a flag can waive. A major version of 1 on either side
    // gives 13 here, even with both flags set. Version 200 is told to go to 2.2 first, while 201
    // and 399 are told 4.0. An equal build gives 10 without flags and passes with both, but an
    // installed build of 2651 against 2650 is refused even then.
    struct Case {
        SYSVERSION sys;
        PATCHVERSION patch;
        int fNetInstall;
        int fDisk;
        int status;  // 0: passes
        const char *szLog;
        const char *szMessage;  // nullptr: none written
    } const cases[] = {
        {Sys(1, 9, 100), Patch(4, 1, 2650), 0, 0, 13, "updt_check_version:<digits> orgMajorVersion=1, patch version: 4",
         nullptr},
        {Sys(4, 1, 100), Patch(1, 1, 2650), 1, 1, 13, "updt_check_version:<digits> orgMajorVersion=4, patch version: 1",
         nullptr},
        {Sys(2, 0, 100), Patch(4, 1, 2650), 0, 0, 20, "updt_check_version:<digits> orgQORVersion=200",
         "extramsg=\"Please upgrade to QOR 2.2 first.\""},
        {Sys(3, 99, 100), Patch(4, 1, 2650), 0, 0, 20, "updt_check_version:<digits> orgQORVersion=399",
         "extramsg=\"Please upgrade to QOR 4.0 first.\""},
        {Sys(2, 1, 100), Patch(4, 1, 2650), 0, 0, 20, "updt_check_version:<digits> orgQORVersion=201",
         "extramsg=\"Please upgrade to QOR 4.0 first.\""},
        // A network install is not held to the minimum installed version.
        {Sys(3, 0, 100), Patch(4, 1, 2650), 1, 0, 0,
         "updt_check_version:<digits> orgBuildNumber = 100, newBuildNumber=2650", nullptr},
        {Sys(4, 1, 2650), Patch(4, 1, 2650), 0, 0, 10,
         "updt_check_version:<digits> orgBuildNumber = 2650, newBuildNumber=2650", nullptr},
        {Sys(4, 1, 2650), Patch(4, 1, 2650), 1, 1, 0,
         "updt_check_version:<digits> orgBuildNumber = 2650, newBuildNumber=2650", nullptr},
        {Sys(4, 1, 2651), Patch(4, 1, 2650), 1, 1, 10,
         "updt_check_version:<digits> orgBuildNumber = 2651, newBuildNumber=2650", nullptr},
    };
    for (const Case &c : cases) {
        // Each case checks that these files are absent or freshly written, so what an earlier case
        // left must go first.
        unlink("/tmp/update.message");
        unlink("/var/log/orvaupdate.log");
        int status = 0;
        size_t mark = SyslogMark();
        EXPECT_EQ(UPDTCheckVersion(&c.sys, &c.patch, c.fNetInstall, c.fDisk, &status), c.status == 0 ? 0 : -1)
            << c.szLog;
        if (c.status != 0) {
            // Status is compared only on failure; a pass is judged by the return value and the
            // log.
            EXPECT_EQ(status, c.status) << c.szLog;
            EXPECT_FALSE(FileExists("/var/log/orvaupdate.log"));
        } else {
            EXPECT_TRUE(TextMatches("<any>\tUpgrade from version " + std::to_string(c.sys.major) + "." +
                                        std::to_string(c.sys.minor) + ".1." + std::to_string(c.sys.buildnumber) +
                                        " to version 4.1.2.2650\n",
                                    ReadFile("/var/log/orvaupdate.log")));
        }
        EXPECT_TRUE(SyslogHas(mark, c.szLog));
        if (c.szMessage != nullptr) {
            EXPECT_EQ(ReadFile("/tmp/update.message"), c.szMessage);
        } else {
            EXPECT_FALSE(FileExists("/tmp/update.message"));
        }
    }
}

TEST(RunAnalysis, ModelIdentifiersCompareWithoutCase)
{
    // The package carries the lower-case identifier, so the upper-case call passes only if case is
    // ignored. A null identifier is refused with a log line of its own.
    PATCHVERSION p = Patch(4, 1, 2650);
    EXPECT_EQ(UPDTCheckUnique("ORVA_PPC_NAS", &p), 0);
    size_t mark = SyslogMark();
    EXPECT_EQ(UPDTCheckUnique("orva_x86_nas", &p), -1);
    EXPECT_TRUE(SyslogHas(mark, "updt_check_unique:<digits> Org Unique = [orva_x86_nas], New Unique=[orva_ppc_nas]"));
    EXPECT_EQ(UPDTCheckUnique(nullptr, &p), -1);
    EXPECT_TRUE(SyslogHas(mark, "updt_check_unique:<digits> bad parameters"));
}

TEST(RunAnalysis, CompareVersionStrings)
{
    // The result is the sign of the order. Numbers compare by value, so 1.10 is above 1.9; a
    // longer string is above its own prefix, even when the extra part is rc; words compare without
    // case. A null on the left gives 0, the same as equal, so a caller cannot tell the two apart.
    struct Case {
        const char *a;
        const char *b;
        int ret;
    } const cases[] = {
        {"1.2", "1.2.1", -1}, {"1.2.beta", "1.2.rc", -1}, {"1.2.rc", "1.2", 1},   {"1.2.alpha", "1.2.beta", -1},
        {"2.0", "1.9", 1},    {"1.2", "1.2", 0},          {"", "1", -1},         {"1", "", 1},
        {"", "", 0},          {nullptr, "1", 0},          {"1.2.RC", "1.2.rc", 0}, {"1.10", "1.9", 1},
    };
    for (const Case &c : cases) {
        // A null string cannot be streamed, so it is replaced by a word in the failure text. Only
        // the left side needs this, as no case has a null on the right.
        EXPECT_EQ(UPDTCompareVersionString(c.a, c.b), c.ret) << (c.a ? c.a : "null") << " vs " << c.b;
    }
}

namespace {

// sfdisk answering for partitions 1 and 3 of "/dev/hda".
void Disk(uint64_t cPart1, uint64_t startPart3)
{
    // The third argument picks the partition. The answer has the form of an sfdisk dump line:
    // device, start, size, type. Only the size of partition 1 and the start of partition 3 vary
    // between cases; another partition number gets no output.
    FakeProgram sfdisk;
    sfdisk.script = "case \"$3\" in -N1) echo '/dev/hda1 256 " + std::to_string(cPart1) +
                    " 83 Linux';; -N3) echo '/dev/hda3 " + std::to_string(startPart3) + " 100000 fd Linux raid';; esac";
    InstallFakeProgram("/sbin/sfdisk", sfdisk);
    FakeProgram getKey;
    getKey.out = "no\n";
    InstallFakeProgram("/bin/get_key_value", getKey);
}

}  // namespace

TEST(RunAnalysis, SystemPartitionSize)
{
    // Sizes are given in sectors and halved for the comparison, and 10240 is added to the size to
    // extract. For the older layout 722862 sectors give 361431: an extract size of 351191 needs
    // exactly that and fits, while 351192 needs 361432 and does not. Without room behind it,
    // 530082 sectors count as they are and give 265041.
    struct Case {
        uint64_t cPart1;
        uint64_t startPart3;
        int64_t extractsize;
        int enough;
        const char *szLog;  // nullptr: none checked
    } const cases[] = {
        // An older layout with room behind it counts as 722862 sectors.
        {530082, 2000000, 361431 - 10240, 1, nullptr},
        {530082, 2000000, 361431 - 10239, 0, "updt_is_sys_partition_enough:<digits> System Partition is not "
                                             "sufficient. (361431 < 361432)"},
        {530082, 1333331, 265041 - 10240, 1, "updt_is_sys_partition_resizable:<digits> System Partition is not "
                                             "resizeable. (1333331)"},
        {530082, 1333331, 265041 - 10239, 0, nullptr},
        {600000, 2000000, 300000 - 10240, 1, nullptr},
    };
    for (const Case &c : cases) {
        Disk(c.cPart1, c.startPart3);
        size_t mark = SyslogMark();
        EXPECT_EQ(UPDTIsSysPartitionEnough(c.extractsize), c.enough) << c.cPart1 << " " << c.extractsize;
        if (c.szLog != nullptr) {
            EXPECT_TRUE(SyslogHas(mark, c.szLog));
        }
    }

    unlink("/tmp/update.message");
    PATCHVERSION p = Patch(4, 1, 2650);
    // With the reserve this needs 410240, more than the 361431 that the resizable layout offers,
    // so the check fails and leaves a message for the user.
    p.extractsize = 400000;
    Disk(530082, 2000000);
    EXPECT_EQ(UPDTCheckSysPartitionSize(&p), -1);
    EXPECT_EQ(ReadFile("/tmp/update.message"), "extramsg=\"System volume is insufficient to extract upgrade patch, "
                                               "please backup all files and restore to factory default.\"");
    FakeProgram noDisk;
    noDisk.script = "exit 1";
    InstallFakeProgram("/sbin/sfdisk", noDisk);
    size_t mark = SyslogMark();
    // Even the smallest request is refused when the partition cannot be read: an unknown size
    // counts as not enough.
    EXPECT_EQ(UPDTIsSysPartitionEnough(1), 0);
    EXPECT_TRUE(SyslogHas(mark, "updt_is_sys_partition_enough:<digits> RCPartitionConfigs(/dev/hda1) failed"));
}

TEST(RunAnalysis, PackageSizeNeedsRoomOnAnInternalVolume)
{
    PATCHVERSION p = Patch(4, 1, 2650);
    // Divided by 1024 this is 100, and the message below asks for 201.00 MB. A volume of 100 MB
    // therefore fails, and one of 300 MB passes.
    p.packageextractsize = 102400;
    // Only external volumes: nothing to check.
    MountTmpfs("/volumeUSB1/usbshare", 0, "size=1m");
    EXPECT_EQ(CheckPackageSize(&p), 0);
    EXPECT_FALSE(FileExists("/tmp/update.message"));

    MountTmpfs("/volume1", 0, "size=100m");
    size_t mark = SyslogMark();
    EXPECT_EQ(CheckPackageSize(&p), -1);
    EXPECT_EQ(ReadFile("/tmp/update.message"), "extramsg=\"Insufficient capacity for update. Please make sure the "
                                               "volume has at least 201.00 MB available.\"");
    EXPECT_TRUE(SyslogHas(mark, "check_package_size:<digits> [CheckPackageSize] Find [2] internal volume, external "
                                "volume count= [1]"));
    EXPECT_TRUE(SyslogHas(mark, "check_package_size:<digits> CheckPackageSize, err=-1"));

    // The first volume is still too small at this point, so the pass shows that one internal
    // volume with enough room will do.
    MountTmpfs("/volume2", 0, "size=300m");
    mark = SyslogMark();
    EXPECT_EQ(CheckPackageSize(&p), 0);
    EXPECT_TRUE(SyslogHas(mark, "check_package_size:<digits> CheckPackageSize, err=0"));
}

TEST(RunAnalysis, MountOfTheSystemPartition)
{
    // The fake program records its calls, so the test can tell a mount that was run from one that
    // was skipped.
    InstallFakeProgram("/bin/mount");
    EXPECT_EQ(UPDTMountRootPartition("/dev/hda1", "/tmpRoot"), 0);
    EXPECT_EQ(FakeProgramCalls("/bin/mount").size(), 1u);

    // Already mounted from that device: used as it is.
    MountTmpfs("/tmpRoot");
    std::string dev = "tmpfs";
    size_t mark = SyslogMark();
    EXPECT_EQ(UPDTMountRootPartition(dev.c_str(), "/tmpRoot"), 0);
    EXPECT_TRUE(SyslogHas(mark, "updt_mount_root_partition:<digits> already mounted. dev=tmpfs, path=/tmpRoot"));
    // The count is still 1, so the second request did not start the mount program.
    EXPECT_EQ(FakeProgramCalls("/bin/mount").size(), 1u);

    FakeProgram fails;
    fails.exitCode = 32;
    InstallFakeProgram("/bin/mount", fails);
    mark = SyslogMark();
    // The tmpfs is still mounted on /tmpRoot, but from another device, so this does not count as
    // already mounted. The exit code 32 of the mount program is handed back unchanged.
    EXPECT_EQ(UPDTMountRootPartition("/dev/hda1", "/tmpRoot"), 32);
    EXPECT_TRUE(SyslogHas(mark, "updt_mount_root_partition:<digits> mount root partition failed. devPath=/dev/hda1, "
                                "path=/tmpRoot"));
    // A regular file stands where the mount point should be, so the directory cannot be made. The
    // fake mount would fail as well; it is the log line that shows which step stopped the call.
    WriteFile("/afile", "");
    mark = SyslogMark();
    EXPECT_NE(UPDTMountRootPartition("/dev/hda1", "/afile"), 0);
    EXPECT_TRUE(SyslogHas(mark, "updt_mount_root_partition:<digits> fail to make directory :/afile"));
}
