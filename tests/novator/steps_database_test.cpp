// The database steps: dumps before a database upgrade, the media server's
// database dropped, the media package's message files, the database moved
// onto a data volume or restored after a reinstallation.
#include <dirent.h>
#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "../../novator/lib/database/database_internal.h"
#include "database_fixture.h"
#include "novator/steps.h"
#include "novator/updt.h"
#include "sandbox/disk_harness.h"
#include "sandbox/harness.h"
#include "sandbox/planted_harness.h"
#include "step_passes.h"

using namespace orvatest;
using namespace novatortest;

namespace {

const char kInfo[] = "/etc/orvainfo.conf";
// Where the move builds its copy, and where the old folder waits to go.
const char kPgSqlStage[] = "/volume1/@tmp/@pgsql";
const char kPgSqlAside[] = "/var/database/pgsql.moved";

// Uses lstat, so a link at the path shows up as a link and not as the file it leads to. A failed
// call records a test failure but returns a zeroed struct, whose mode then fails the callers'
// S_ISREG and S_ISDIR checks as well.
struct stat Lstat(const std::string &path)
{
    struct stat st = {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st;
}

// A folder that cannot be opened gives an empty set, the same as an empty folder, so only a
// comparison with expected names proves that the folder is there.
std::set<std::string> EntriesOf(const char *szDir)
{
    std::set<std::string> names;
    if (DIR *pDir = opendir(szDir)) {
        while (const dirent *pEnt = readdir(pDir)) {
            if (strcmp(pEnt->d_name, ".") != 0 && strcmp(pEnt->d_name, "..") != 0) {
                names.insert(pEnt->d_name);
            }
        }
        closedir(pDir);
    }
    return names;
}

// Gives the link's own text without following it, so a dangling link can be checked too. readlink
// writes no terminating zero, which is why the string is built from the returned length. A missing
// path and a path that is no link both give "<no link>".
std::string LinkOf(const std::string &path)
{
    char sz[4096];
    const ssize_t n = readlink(path.c_str(), sz, sizeof(sz));
    return n < 0 ? std::string("<no link>") : std::string(sz, static_cast<size_t>(n));
}

// Sorted because readdir returns entries in no fixed order, while the tests compare with a literal
// list. That list therefore has to be written in alphabetical order. A folder that cannot be
// opened gives an empty list.
std::vector<std::string> Names(const std::string &dir)
{
    std::vector<std::string> v;
    if (DIR *pDir = opendir(dir.c_str())) {
        while (dirent *pEnt = readdir(pDir)) {
            const std::string name = pEnt->d_name;
            if (name != "." && name != "..") {
                v.push_back(name);
            }
        }
        closedir(pDir);
    }
    std::sort(v.begin(), v.end());
    return v;
}

std::string Dump(const std::string &db)
{
    return std::string(kDumpDir) + "/" + db + ".sql";
}

// Drops argv[0], so the expected lists hold the arguments alone. The call must have at least the
// program's name in argv, as begin() + 1 is invalid on an empty vector.
std::vector<std::string> Args(const FakeCall &call)
{
    return std::vector<std::string>(call.argv.begin() + 1, call.argv.end());
}

}  // namespace

TEST(StepDatabaseDump, EachDatabaseDumpedIntoTheFirstVolumeThenReindexed)
{
    LayOldDatabase();
    // A second writable volume gives the step a wrong place to choose. The check further down that
    // it has no dump folder means something only because this volume is mounted.
    MountTmpfs("/volume2", 0, "size=8m");
    const size_t mark = SyslogMark();
    EXPECT_EQ(UpdateBackupPgSqlDB(), 0);
    // The journal is compared as a whole, so it fixes the order as well as the set of programs:
    // the server starts before the first dump and stops only after the indexer has run. One more
    // journalled program, or one run twice, fails here too.
    EXPECT_EQ(ReadFile(kDbJournal),
              "pgsql start\npg_dump photo\npg_dump download\npg_dump surveillance\npg_dump roundcubemail\n"
              "orvaindex\npgsql stop\n");
    const std::vector<FakeCall> calls = FakeProgramCalls(kPgDump);
    // Fatal on purpose: the loop below indexes calls[0] to calls[3] and would read past the end if
    // fewer dumps had run.
    ASSERT_EQ(calls.size(), 4u);
    const char *rgszDb[] = {"photo", "download", "surveillance", "roundcubemail"};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(Args(calls[i]), (std::vector<std::string>{"-C", "-o", "-U", "admin", rgszDb[i]}));
        EXPECT_EQ(ReadFile(Dump(rgszDb[i])), std::string("-- dump of ") + rgszDb[i] + "\nCREATE DATABASE " +
                                                 rgszDb[i] + ";\n");
        const struct stat st = Lstat(Dump(rgszDb[i]));
        EXPECT_TRUE(S_ISREG(st.st_mode));
        // The mask 07777 cuts off the file type but keeps the setuid, setgid and sticky bits, so
        // 0600 means that none of those is set either. With owner 0, only root can read the dumped
        // data.
        EXPECT_EQ(st.st_mode & 07777, 0600u) << rgszDb[i];
        EXPECT_EQ(st.st_uid, 0u);
    }
    EXPECT_EQ(Names(kDumpDir),
              (std::vector<std::string>{"download.sql", "photo.sql", "roundcubemail.sql", "surveillance.sql"}));
    EXPECT_FALSE(FileExists("/volume2/.@pgsql_upgrade"));
    const std::vector<FakeCall> index = FakeProgramCalls(kIndexer);
    ASSERT_EQ(index.size(), 1u);
    EXPECT_EQ(Args(index[0]), (std::vector<std::string>{"-R", "all"}));
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UpdateBackupPgSqlDB, err: 0"));
}

// A dump that could not be made fails the step and keeps the earlier one:
// the restore after the upgrade reads these files.
TEST(StepDatabaseDump, AFailingDumpKeepsTheEarlierOneAndFails)
{
    // The four faults hit successive stages of making a dump: the program fails by itself, its
    // writes fail, the finished data cannot be flushed to disk, or the finished file cannot take
    // its final name.
    enum class Fault { kDumpFails, kNotWritten, kNotOnDisk, kNotRenamed };
    for (Fault fault : {Fault::kDumpFails, Fault::kNotWritten, Fault::kNotOnDisk, Fault::kNotRenamed}) {
        SCOPED_TRACE(static_cast<int>(fault));
        LayOldDatabase();
        // This good run makes the earlier dumps that the checks below expect to find unchanged
        // after the failing run.
        ASSERT_EQ(UpdateBackupPgSqlDB(), 0);
        if (fault == Fault::kDumpFails) {
            FakeProgram broken;
            // The program leaves some output and then exits with 1. Output alone must not count as
            // a dump, or half a file would replace the whole one from the first run.
            broken.out = "-- half a dump";
            broken.exitCode = 1;
            InstallFakeProgram(kPgDump, broken);
        } else if (fault == Fault::kNotWritten) {
            // pg_dump's own writes into the dump fail: the disk is full.
            FaultAdd(FK_OP_WRITE, std::string(kDumpDir) + "/*", 1, ENOSPC, 0);
        } else {
            // The checks below expect a failure logged for each of the four databases, so the
            // fault has to strike all the dumps and not just the first.
            FaultAdd(fault == Fault::kNotOnDisk ? FK_OP_FSYNC : FK_OP_RENAME, std::string(kDumpDir) + "/*", 1, EIO,
                     0);
        }
        const size_t mark = SyslogMark();
        EXPECT_EQ(UpdateBackupPgSqlDB(), -1);
        FaultClearAll();
        for (const std::string &db : DumpedDatabases()) {
            EXPECT_EQ(ReadFile(Dump(db)), DumpOf(db));
            EXPECT_EQ(FileMode(Dump(db)), 0600u);
            // The message tells the stages apart. For photo, a failing pg_dump gives "Failed to
            // dump database [photo], ret=1", with the program's exit status. A flush or rename
            // that fails after pg_dump has succeeded names the target file and an orvaerr code
            // instead.
            EXPECT_TRUE(SyslogHas(mark, fault == Fault::kDumpFails || fault == Fault::kNotWritten
                                            ? "novator_lib:<digits> Failed to dump database [" + db + "], ret=1"
                                            : "novator_lib:<digits> Failed to dump database [" + db + "] into " +
                                                  Dump(db) + ", orvaerr=<any>"));
        }
        EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UpdateBackupPgSqlDB, err: -1"));
        // No temporary file is left beside the dumps.
        EXPECT_EQ(Names(kDumpDir).size(), 4u);
        // The volume goes together with its dumps, so the next fault starts from a new layout and
        // not from what this pass left.
        DetachVolume(kDbVolume);
    }
}

// A run cut while it dumped left a dump's temporary beside the dumps: the
// next run removes it.
TEST(StepDatabaseDump, ATemporaryACutRunLeftGoes)
{
    LayOldDatabase();
    ASSERT_EQ(UpdateBackupPgSqlDB(), 0);
    // The leftover's name is the dump's name with a suffix. The list below must lose this file and
    // still hold photo.sql itself, so a cleanup that matched too much would be noticed as well.
    WriteFile(std::string(kDumpDir) + "/photo.sql.orva-rewrite-Ab3dE9", "-- half a dump", 0600);
    EXPECT_EQ(UpdateBackupPgSqlDB(), 0);
    EXPECT_EQ(Names(kDumpDir),
              (std::vector<std::string>{"download.sql", "photo.sql", "roundcubemail.sql", "surveillance.sql"}));
}

TEST(StepDatabaseDump, ServerThatCannotStartFailsButTheDumpsRun)
{
    LayOldDatabase();
    // Without the server program both the start and the stop fail, and each must leave its own
    // line in the log.
    ASSERT_EQ(unlink(kPgServer), 0);
    const size_t mark = SyslogMark();
    EXPECT_EQ(UpdateBackupPgSqlDB(), -1);
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> failed to start postgre database."));
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> failed to stop postgre database."));
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UpdateBackupPgSqlDB, err: -1"));
    // The failed start decides the result, -1, but does not end the step: pg_dump is still called
    // for all four databases. roundcubemail is the last one dumped, so its content shows that the
    // run got to the end.
    EXPECT_EQ(FakeProgramCalls(kPgDump).size(), 4u);
    EXPECT_EQ(ReadFile(Dump("roundcubemail")), DumpOf("roundcubemail"));
}

TEST(StepDatabaseDump, NoVolumeNoDump)
{
    InstallDatabasePrograms();
    // The volume is mounted but read-only, and the step treats that like having no volume at all.
    MountTmpfs("/volume1", MS_RDONLY);
    // Having nowhere to dump to is no failure: the result is 0, and the indexer is not run either.
    EXPECT_EQ(UpdateBackupPgSqlDB(), 0);
    EXPECT_TRUE(FakeProgramCalls(kPgDump).empty());
    EXPECT_TRUE(FakeProgramCalls(kIndexer).empty());
}

TEST(StepDatabaseDump, PlantedNamesLeadNowhere)
{
    for (Plant plant : AllPlants()) {
        if (plant == Plant::kHardLink) {
            continue;  // the victim lies on another file system: no hard link reaches it
        }
        LayOldDatabase();
        // Planted after the layout and before the step, at the very name the first dump will take.
        Planted planted(Dump("photo"), plant);
        EXPECT_EQ(UpdateBackupPgSqlDB(), 0) << PlantName(plant);
        // Two things are needed together: what the planted name leads to stays as it was, and the
        // name itself ends as a regular file of root with mode 0600 and the full dump. Writing
        // through the planted entry would break the first, skipping the dump the second.
        EXPECT_TRUE(planted.Untouched()) << PlantName(plant);
        const struct stat st = Lstat(Dump("photo"));
        EXPECT_TRUE(S_ISREG(st.st_mode)) << PlantName(plant);
        EXPECT_EQ(st.st_mode & 07777, 0600u) << PlantName(plant);
        EXPECT_EQ(st.st_uid, 0u) << PlantName(plant);
        EXPECT_EQ(ReadFile(Dump("photo")), DumpOf("photo")) << PlantName(plant);
        DetachVolume(kDbVolume);
    }
}

// The dump folder at its fixed name: a link there is removed, never
// followed; a folder another user owns or may write is made anew before a
// dump goes in, so nothing he left or puts there is read back as a dump.
TEST(StepDatabaseDump, HostileDumpFolderMadeAnew)
{
    for (DirPlant plant : HostileDirPlants()) {
        SCOPED_TRACE(DirPlantName(plant));
        LayOldDatabase();
        PlantedDir planted(kDumpDir, plant);
        EXPECT_EQ(UpdateBackupPgSqlDB(), 0);
        EXPECT_TRUE(planted.Untouched());
        // The folder is replaced here and not merely given a new owner, unlike the working folders
        // of the move, which keep their content. The list that follows must therefore hold the
        // four dumps and nothing that was in the planted folder.
        EXPECT_TRUE(planted.Remade(0755));
        EXPECT_EQ(Names(kDumpDir),
                  (std::vector<std::string>{"download.sql", "photo.sql", "roundcubemail.sql", "surveillance.sql"}));
        for (const std::string &db : DumpedDatabases()) {
            EXPECT_EQ(ReadFile(Dump(db)), DumpOf(db));
            EXPECT_EQ(FileMode(Dump(db)), 0600u);
        }
        DetachVolume(kDbVolume);
    }
    // A folder that cannot be made: no dump, and the step fails.
    LayOldDatabase();
    WriteFile(kDumpDir, "a file\n", 0644, 1000, 1000);
    const size_t mark = SyslogMark();
    FaultAdd(FK_OP_RENAME, kDumpDir, 1, EBUSY, 0);  // it cannot be taken away
    EXPECT_EQ(UpdateBackupPgSqlDB(), -1);
    FaultClearAll();
    // No call at all: without a folder to write to, the step gives up before the first dump. This
    // differs from a server that fails to start, where the dumps are still tried.
    EXPECT_TRUE(FakeProgramCalls(kPgDump).empty());
    EXPECT_EQ(ReadFile(kDumpDir), "a file\n");
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> Failed to create /volume1/.@pgsql_upgrade, errno=<any>"));
}

TEST(StepDatabaseDrop, MediaDatabaseDroppedAsAdminThenReindexed)
{
    LayOldDatabase();
    const size_t mark = SyslogMark();
    EXPECT_EQ(UpdateDropMediaDB(), 0);
    EXPECT_EQ(ReadFile(kDbJournal), "pgsql start\nsu\norvaindex\npgsql stop\n");
    const std::vector<FakeCall> su = FakeProgramCalls(kSu);
    ASSERT_EQ(su.size(), 1u);
    // The command for admin's shell is a single argument after -c. Split into two, "mediaserver"
    // would no longer be part of the command that su hands to the shell.
    EXPECT_EQ(Args(su[0]), (std::vector<std::string>{"-l", "admin", "-c", "/usr/orva/pgsql/bin/dropdb mediaserver"}));
    const std::vector<FakeCall> index = FakeProgramCalls(kIndexer);
    ASSERT_EQ(index.size(), 1u);
    EXPECT_EQ(Args(index[0]), (std::vector<std::string>{"-R", "all"}));
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UpdateDropMediaDB, err: 0"));

    ASSERT_EQ(unlink(kPgServer), 0);
    EXPECT_EQ(UpdateDropMediaDB(), -1);
    // The recorded calls add up over both runs: one from the good run and one from this run, which
    // makes 2. So the drop is still tried when the server could not be started, and only the
    // result turns to -1.
    EXPECT_EQ(FakeProgramCalls(kSu).size(), 2u);
}

TEST(StepSqueezeCenter, MessageFilesBecomeLinksToTheSystemCopies)
{
    // Each row sets up the package's two message files in one state and gives the result. Files
    // that are links already and files that are missing both count as done, with result 0 and
    // nothing changed.
    struct Case {
        const char *szName;
        bool fLinks;        // the package's files are links already
        bool fMissing;      // the package has no such files
        int lnExit;         // -1: the real ln; else a stand-in exiting so
        bool fUnlinkFault;  // replacing errmsg.txt by its link fails
        int ret;
        const char *szLog;  // a line the step must log
    } const cases[] = {
        {"regular files", false, false, -1, false, 0, nullptr},
        {"links already", true, false, -1, false, 0, nullptr},
        {"missing", false, true, -1, false, 0, nullptr},
        {"ln fails", false, false, 1, false, -1, "Failed to link errmsg.sys in Squeeze Center from system."},
        {"unlink fails", false, false, -1, true, -1, "Failed to remove errmsg.txt in Squeeze Center."},
    };
    for (const Case &c : cases) {
        LayOldDatabase();
        if (c.fLinks) {
            unlink(kErrMsgSys);
            unlink(kErrMsgTxt);
            // The links point to a place other than the system copies, so the checks can tell
            // links that were left alone from links the step has made itself.
            ASSERT_EQ(symlink("/somewhere/errmsg.sys", kErrMsgSys), 0);
            ASSERT_EQ(symlink("/somewhere/errmsg.txt", kErrMsgTxt), 0);
        }
        if (c.fMissing) {
            unlink(kErrMsgSys);
            unlink(kErrMsgTxt);
        }
        if (c.lnExit >= 0) {
            ASSERT_EQ(RunProgram({"/bin/cp", "-a", "/bin/ln", "/tmp/ln.real"}), 0);
            FakeProgram ln;
            ln.exitCode = c.lnExit;
            InstallFakeProgram("/bin/ln", ln);
        }
        if (c.fUnlinkFault) {
            // The file goes as the link takes its name.
            FaultAdd(FK_OP_UNLINK, kErrMsgTxt, 1, EIO);
            // The two faults cover both ways a file can give way to a link: removed first, or
            // replaced by a rename. The pattern ends in * so that a temporary name that begins
            // with the file's name matches as well.
            FaultAdd(FK_OP_RENAME, std::string(kErrMsgTxt) + "*", 1, EIO);
        }
        const size_t mark = SyslogMark();
        EXPECT_EQ(UpdateSqueezeCenter(), c.ret) << c.szName;
        FaultClearAll();
        EXPECT_TRUE(SyslogHas(mark, std::string("novator_lib:<digits> UpdateSqueezeCenter, err: ") +
                                        std::to_string(c.ret)))
            << c.szName;
        if (c.szLog != nullptr) {
            EXPECT_TRUE(SyslogHas(mark, std::string("novator_lib:<digits> ") + c.szLog)) << c.szName;
        }
        if (c.fMissing) {
            EXPECT_FALSE(FileExists(kErrMsgSys));
            EXPECT_EQ(LinkOf(kErrMsgTxt), "<no link>");
        } else if (c.fLinks) {
            EXPECT_EQ(LinkOf(kErrMsgSys), "/somewhere/errmsg.sys");
            EXPECT_EQ(LinkOf(kErrMsgTxt), "/somewhere/errmsg.txt");
        } else if (c.fUnlinkFault) {
            // errmsg.sys is handled before errmsg.txt, and its finished link is not taken back
            // when the second file fails. The package ends with one link and one old file, and the
            // folder listing shows that no temporary link stays behind.
            EXPECT_EQ(LinkOf(kErrMsgSys), kSysErrMsgSys);
            EXPECT_EQ(ReadFile(kErrMsgTxt), "old errmsg.txt\n");
            EXPECT_EQ(EntriesOf("/var/packages/SqueezeCenter/target/MySQL"),
                      (std::set<std::string>{"errmsg.sys", "errmsg.txt"}));
        } else if (c.lnExit >= 0) {
            // Without the link the files stay: the package keeps its messages.
            EXPECT_EQ(ReadFile(kErrMsgSys), "old errmsg.sys\n");
            EXPECT_EQ(ReadFile(kErrMsgTxt), "old errmsg.txt\n");
        } else {
            EXPECT_EQ(LinkOf(kErrMsgSys), kSysErrMsgSys) << c.szName;
            EXPECT_EQ(LinkOf(kErrMsgTxt), kSysErrMsgTxt) << c.szName;
            // Reads through the new link, which proves that it leads to the system's file and does
            // not just carry the right text.
            EXPECT_EQ(ReadFile(kErrMsgTxt), "system errmsg.txt\n");
        }
        if (c.lnExit >= 0) {
            ASSERT_EQ(RunProgram({"/bin/mv", "-f", "/tmp/ln.real", "/bin/ln"}), 0);
        }
    }
}

// The move of the database folder from the system partition, one case per
// set of volumes.
TEST(StepDatabaseMove, WhereTheDatabaseGoes)
{
    enum class Vols {
        kRoomy, kUsbOnly, kTooSmall, kWriteFault, kNoRaid, kPlaced, kSettingsFault, kNoRaidSettingsFault,
        kNoRaidLinkFault
    };
    // ret belongs to the first run, while fMoved, szLink and szRun describe the end state. For the
    // three settings and link fault cases that is the state after a second run without faults, so
    // "settings write fault" has ret -1 and still expects a moved folder and "yes". On a model
    // without RAID the link and the setting change although the folder stays, hence fMoved false
    // beside kMovedPgSqlDir.
    struct Case {
        const char *szName;
        Vols vols;
        int ret;
        bool fMoved;
        const char *szLink;     // where the service's link points after
        const char *szRun;      // `runpgsql` after
        std::vector<const char *> logs;
    } const cases[] = {
        {"internal volume with room", Vols::kRoomy, 0, true, kMovedPgSqlDir, "yes",
         {"UpdateMovePgSQL, err=0", "UPDTFindVoltoMovePGSQL, err=0"}},
        {"external volume only", Vols::kUsbOnly, -1, false, kPgSqlDir, "no",
         {"Not found volume for pgsql: ret=0", "UpdateMovePgSQL, err=-1"}},
        {"internal volumes too small", Vols::kTooSmall, -1, false, kPgSqlDir, "no",
         {"[UPDTFindVoltoMovePGSQL] Find [3] internal volume, external volume count= [1]",
          "Insufficient volume space for backing up pgsql. Please make [3] MB free space and try again.",
          "Not found volume for pgsql: ret=3", "UpdateMovePgSQL, err=-1"}},
        {"write fault mid-copy", Vols::kWriteFault, -1, false, kPgSqlDir, "no",
         {"Failed to move pgsql to /volume1/@database/pgsql", "UpdateMovePgSQL, err=-1"}},
        {"model without RAID", Vols::kNoRaid, 0, false, kMovedPgSqlDir, "yes", {"UpdateMovePgSQL, err=0"}},
        // `runpgsql` not written: -1, and the next run ends as a whole run.
        {"settings write fault", Vols::kSettingsFault, -1, true, kMovedPgSqlDir, "yes",
         {"Failed to set runpgsql, orvaerr=[0x<any>]", "UpdateMovePgSQL, err=-1"}},
        {"model without RAID, settings write fault", Vols::kNoRaidSettingsFault, -1, false, kMovedPgSqlDir, "yes",
         {"Failed to set runpgsql, orvaerr=[0x<any>]", "UpdateMovePgSQL, err=-1"}},
        {"model without RAID, link fault", Vols::kNoRaidLinkFault, -1, false, kMovedPgSqlDir, "yes",
         {"Failed to link pgsql to /volume1/@database/pgsql, orvaerr=[0x<any>]", "UpdateMovePgSQL, err=-1"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.szName);
        LayOldDatabase();
        int faultId = -1;
        switch (c.vols) {
        case Vols::kUsbOnly:
            DetachVolume(kDbVolume);
            rmdir(kDbVolume);
            // With the internal volume's folder gone too, the USB share is the only volume left,
            // and the step must not choose it.
            MountTmpfs("/volumeUSB1/usbshare");
            break;
        case Vols::kTooSmall:
            DetachVolume(kDbVolume);
            // Volumes of 1 MB and 2 MB are both below the 3 MB that the expected message asks for.
            // The USB share is mounted without a size limit here, yet it must not be taken as a
            // way out.
            MountTmpfs(kDbVolume, 0, "size=1m");
            MountTmpfs("/volumeUSB1/usbshare");
            MountTmpfs("/volume2", 0, "size=2m");
            break;
        case Vols::kWriteFault:
            // The fault sits on one file inside the tree, so the copy has been begun when it
            // fails. The checks at the end then require that the partly built folder is gone and
            // that the old one is whole.
            faultId = FaultAdd(FK_OP_WRITE, "/volume1/@tmp/@pgsql/base/1/1259", 1, EIO);
            break;
        case Vols::kNoRaid:
            InstallDatabasePrograms(false);
            break;
        case Vols::kNoRaidSettingsFault:
            InstallDatabasePrograms(false);
            // Falls through to get the settings faults on top of the model without RAID.
            [[fallthrough]];
        case Vols::kSettingsFault:
            FaultAdd(FK_OP_WRITE, std::string(kInfo) + "*", 1, EIO);
            // Only this fault's id is kept, so the check after the run counts hits on the flush
            // and not on the write fault above.
            faultId = FaultAdd(FK_OP_FLUSH, std::string(kInfo) + "*", 1, EIO);
            break;
        case Vols::kNoRaidLinkFault:
            InstallDatabasePrograms(false);
            // Replacing the link begins with removing it. When that fails, the service keeps a
            // link to the old folder, which is checked before the second run.
            faultId = FaultAdd(FK_OP_UNLINK, kPgSqlLink, 1, EIO);
            break;
        default:
            break;
        }
        const size_t mark = SyslogMark();
        EXPECT_EQ(UpdateMovePgSQL(), c.ret);
        if (faultId >= 0) {
            // Makes sure that the planted fault was really met. Otherwise the -1 could come from
            // some other failure and the case would prove nothing about this one.
            EXPECT_GE(FaultHits(faultId), 1u);
        }
        FaultClearAll();
        if (c.vols == Vols::kSettingsFault || c.vols == Vols::kNoRaidSettingsFault) {
            // The failed write must leave the settings file whole, with the old value and the
            // hostname line, and not cut short or empty.
            EXPECT_EQ(ReadFile(kInfo), "hostname=\"nas\"\nrunpgsql=\"no\"\n");
            if (c.vols == Vols::kSettingsFault) {
                // Kept: by it the next run knows the key is still to write.
                EXPECT_TRUE(HoldsOldPgSqlTree(kPgSqlAside));
            }
        }
        if (c.vols == Vols::kNoRaidLinkFault) {
            EXPECT_EQ(LinkOf(kPgSqlLink), kPgSqlDir);
        }
        if (c.vols == Vols::kSettingsFault || c.vols == Vols::kNoRaidSettingsFault ||
            c.vols == Vols::kNoRaidLinkFault) {
            // The faults are cleared by now, so this run stands for the next boot: it has to
            // finish what the first left open and return 0.
            EXPECT_EQ(UpdateMovePgSQL(), 0);
        }
        for (const char *szLog : c.logs) {
            // The mark was taken before the first run, so for the cases that run twice a line may
            // come from either run.
            EXPECT_TRUE(SyslogHas(mark, std::string("novator_lib:<digits> ") + szLog)) << szLog;
        }
        EXPECT_EQ(LinkOf(kPgSqlLink), c.szLink);
        EXPECT_EQ(ReadFile(kInfo), std::string("hostname=\"nas\"\nrunpgsql=\"") + c.szRun + "\"\n");
        if (c.fMoved) {
            EXPECT_TRUE(HoldsOldPgSqlTree(kMovedPgSqlDir));
            EXPECT_FALSE(FileExists(kPgSqlDir));
            const struct stat st = Lstat("/volume1/@database");
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            EXPECT_EQ(st.st_mode & 07777, 0755u);
            EXPECT_EQ(st.st_uid, 1024u);
            EXPECT_EQ(st.st_gid, 100u);
        } else {
            // Not moved means both that the old folder is complete and that nothing lies at the
            // new place. On a model without RAID this holds although the link already names the
            // new place.
            EXPECT_TRUE(HoldsOldPgSqlTree(kPgSqlDir));
            EXPECT_FALSE(FileExists(kMovedPgSqlDir));
        }
        // Checked for each case, whether it moved, failed or was finished by a second run: neither
        // the copy being built nor the old folder put aside may remain.
        EXPECT_FALSE(FileExists(kPgSqlStage));
        EXPECT_FALSE(FileExists(kPgSqlAside));
        DetachVolume("/volumeUSB1/usbshare");
        DetachVolume("/volume2");
        DetachVolume(kDbVolume);
    }
}

TEST(StepDatabaseMove, AlreadyOnADataVolumeNothingChanges)
{
    LayOldDatabase();
    MkdirP(kMovedPgSqlDir, 0700);
    WriteFile(std::string(kMovedPgSqlDir) + "/PG_VERSION", "8.3\n");
    // The link is turned to the data volume while the layout's old folder still lies on the system
    // partition. A step that looked only for that folder would start a move here and overwrite the
    // database in use.
    ASSERT_EQ(unlink(kPgSqlLink), 0);
    ASSERT_EQ(symlink(kMovedPgSqlDir, kPgSqlLink), 0);
    const Snapshot before = TakeSnapshot(DatabasePaths());
    const size_t mark = SyslogMark();
    EXPECT_EQ(UpdateMovePgSQL(), 0);
    EXPECT_EQ(SnapshotDiff(before, TakeSnapshot(DatabasePaths())), "");
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> pgsql has already on data volume"));
}

// "@database" and the "@tmp" the copy is built in: a link there is removed,
// never followed; a folder another user owns or may write is taken over with
// what it holds (other services' data, share moves' copies).
TEST(StepDatabaseMove, HostileWorkingFoldersTakenOver)
{
    // The owner and group that the folder must have afterwards: @database belongs to 1024:100,
    // while @tmp belongs to root.
    struct Folder {
        const char *szPath;
        uid_t uid;
        gid_t gid;
    } const folders[] = {{"/volume1/@database", 1024, 100}, {"/volume1/@tmp", 0, 0}};
    for (const Folder &folder : folders) {
        for (DirPlant plant : HostileDirPlants()) {
            SCOPED_TRACE(std::string(folder.szPath) + ": " + DirPlantName(plant));
            LayOldDatabase();
            PlantedDir planted(folder.szPath, plant);
            EXPECT_EQ(UpdateMovePgSQL(), 0);
            // Taken over, not made anew: owner, group and mode are put right, and the move then
            // goes through as on a clean volume, with the same link and setting at the end.
            EXPECT_TRUE(planted.TakenOver(folder.uid, folder.gid, 0755));
            EXPECT_TRUE(HoldsOldPgSqlTree(kMovedPgSqlDir));
            EXPECT_FALSE(FileExists(kPgSqlDir));
            EXPECT_EQ(LinkOf(kPgSqlLink), kMovedPgSqlDir);
            EXPECT_EQ(ReadFile(kInfo), "hostname=\"nas\"\nrunpgsql=\"yes\"\n");
            DetachVolume(kDbVolume);
        }
    }
    // One that cannot be made: refused, the database stays in use where it is.
    LayOldDatabase();
    // A plain file in the folder's place is left alone and not moved away to make room. The step
    // must give up before it touches the link or the old folder, since the service still uses
    // both.
    WriteFile("/volume1/@database", "a file\n", 0644, 1000, 1000);
    const size_t mark = SyslogMark();
    EXPECT_EQ(UpdateMovePgSQL(), -1);
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> [800] Failed to prepare dir = /volume1/@database"));
    EXPECT_EQ(ReadFile("/volume1/@database"), "a file\n");
    EXPECT_TRUE(HoldsOldPgSqlTree(kPgSqlDir));
    EXPECT_EQ(LinkOf(kPgSqlLink), kPgSqlDir);
}

// A run cut short anywhere in the move, then run again at the next boot,
// leaves what one whole run leaves.
TEST(StepDatabaseMove, ACutMoveIsFinishedByTheNextRun)
{
    // The usual paths plus the folder put aside, the folder the copy is built in and its parent.
    // Without these, leftovers of a cut run would not show up in the comparison.
    const std::vector<std::string> paths = [] {
        std::vector<std::string> v = DatabasePaths();
        v.insert(v.end(), {kPgSqlAside, kPgSqlStage, "/volume1/@tmp"});
        return v;
    }();
    LayOldDatabase();
    ASSERT_EQ(UpdateMovePgSQL(), 0);
    const Snapshot whole = TakeSnapshot(paths);
    // The reference itself must be free of the old folder. If the whole run left it behind, every
    // cut run that left it too would compare as equal.
    ASSERT_EQ(whole.at(kPgSqlAside).present, false);

    enum class Cut { kMidCopy, kCopyInPlace, kAsideBeforeLink, kAsideAfterLink, kMidRemoval };
    // Indexed by the value of Cut, so both lists have to stay in the same order.
    const char *const rgszName[] = {"mid-copy", "copy in place", "aside before the link", "aside after the link",
                                    "mid-removal"};
    for (Cut cut : {Cut::kMidCopy, Cut::kCopyInPlace, Cut::kAsideBeforeLink, Cut::kAsideAfterLink, Cut::kMidRemoval}) {
        SCOPED_TRACE(rgszName[static_cast<int>(cut)]);
        DetachVolume(kDbVolume);
        LayOldDatabase();
        const std::string bigFile = "/base/1/1259";
        switch (cut) {
        case Cut::kMidCopy:
            MkdirP("/volume1/@tmp");
            MkdirP(std::string(kPgSqlStage) + "/base/1", 0700);
            // The leftover file has the path of a real database file but other content, 4096 times
            // 'x'. A next run that kept files already present in the unfinished copy would bring
            // this one into the database.
            WriteFile(kPgSqlStage + bigFile, std::string(4096, 'x'), 0600, 1024, 100);
            break;
        case Cut::kCopyInPlace:
            MkdirP("/volume1/@database", 0755);
            ASSERT_EQ(chown("/volume1/@database", 1024, 100), 0);
            // The copy is complete and has its final name, but the link and the setting are still
            // the old ones. The -a keeps owners, modes and times, so the copy looks like one the
            // move has made.
            ASSERT_EQ(RunProgram({"/bin/cp", "-a", kPgSqlDir, kMovedPgSqlDir}), 0);
            break;
        default:
            // The whole run's result, the old folder aside in part or whole.
            ASSERT_EQ(UpdateMovePgSQL(), 0);
            // The finished move has removed the old folder, so it is rebuilt here from the moved
            // one. The lines below then undo the later steps, as far as the chosen cut had not
            // reached them.
            ASSERT_EQ(RunProgram({"/bin/cp", "-a", kMovedPgSqlDir, kPgSqlAside}), 0);
            if (cut == Cut::kMidRemoval) {
                // Removal of the old folder has begun, so the link and the setting are already
                // right and stay as they are. The folder put aside now lacks a file: the next run
                // must delete it and not take it for a usable database.
                ASSERT_EQ(unlink((kPgSqlAside + bigFile).c_str()), 0);
            } else {
                WriteFile(kInfo, "hostname=\"nas\"\nrunpgsql=\"no\"\n");
            }
            if (cut == Cut::kAsideBeforeLink) {
                ASSERT_EQ(unlink(kPgSqlLink), 0);
                // At this cut the old folder has been renamed away but the link still names it, so
                // the link leads to nothing until the next run mends it.
                ASSERT_EQ(symlink(kPgSqlDir, kPgSqlLink), 0);
            }
            break;
        }
        EXPECT_EQ(UpdateMovePgSQL(), 0);
        EXPECT_EQ(SnapshotDiff(whole, TakeSnapshot(paths)), "");
        EXPECT_TRUE(HoldsOldPgSqlTree(kMovedPgSqlDir));
    }
}

// The database saved on a volume before a reinstallation, found through
// the space tool by the UUID in the marker.
TEST(StepDatabaseRestore, SavedDatabaseComesBack)
{
    // Only the first line of the marker and the first line of the tool's answer count:
    // "2f1c-77aa\nsecond line\n" gives the argument 2f1c-77aa, and "/volume2\nmore\n" gives the
    // path /volume2.
    struct Case {
        const char *szName;
        std::string marker;
        std::string uuid;       // what the space tool must get
        std::string answer;     // its output
        bool fRenameFault;
        int ret;
    } const cases[] = {
        {"line with newline", "2f1c-77aa\nsecond line\n", "2f1c-77aa", "/volume2\n", false, 0},
        {"line without newline", "2f1c-77aa", "2f1c-77aa", "/volume2\nmore\n", false, 0},
        {"shell words", "x; touch /pwned\n", "x; touch /pwned", "/volume2\n", false, 0},
        {"rename fault", "2f1c-77aa\n", "2f1c-77aa", "/volume2\n", true, -1},
        {"silent tool", "2f1c-77aa\n", "2f1c-77aa", "", false, -1},
        // An empty line names no volume: nothing is formed at "/".
        {"empty answer", "2f1c-77aa\n", "2f1c-77aa", "\n", false, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.szName);
        InstallDatabasePrograms();
        WriteFile("/.pgsql_bkp", c.marker);
        FakeProgram tool;
        tool.out = c.answer;
        InstallFakeProgram(kSpaceTool, tool);
        WriteFile("/volume2/@pgsql/PG_VERSION", "8.3\n", 0600, 1024, 100);
        MkdirP("/var/services", 0777);
        // Starts without the service's link, so a failed restore can be told by "<no link>" and a
        // good one by the new target.
        unlink(kPgSqlLink);
        const size_t mark = SyslogMark();
        if (c.fRenameFault) {
            FaultAdd(FK_OP_RENAME, "/volume2/@*", 1, EIO, 0);
        }
        EXPECT_EQ(RenamePgSQL(), c.ret);
        FaultClearAll();
        const std::vector<FakeCall> calls = FakeProgramCalls(kSpaceTool);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(Args(calls[0]), (std::vector<std::string>{"--get-volpath", c.uuid}));
        EXPECT_FALSE(FileExists("/pwned"));
        EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> RenamePgSQL, err=" + std::to_string(c.ret)));
        if (c.ret == 0) {
            EXPECT_EQ(ReadFile("/volume2/@database/pgsql/PG_VERSION"), "8.3\n");
            EXPECT_FALSE(FileExists("/volume2/@pgsql"));
            const struct stat st = Lstat("/volume2/@database");
            EXPECT_EQ(st.st_mode & 07777, 0755u);
            EXPECT_EQ(st.st_uid, 1024u);
            EXPECT_EQ(st.st_gid, 100u);
            EXPECT_EQ(LinkOf(kPgSqlLink), "/volume2/@database/pgsql");
            EXPECT_FALSE(FileExists("/.pgsql_bkp"));
            EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> Restore pgsql database..."));
        } else {
            // After a failure both the marker and the saved folder stay, so a later run still has
            // what it needs to restore the database. The marker goes only once the restore has
            // worked.
            EXPECT_EQ(ReadFile("/.pgsql_bkp"), c.marker);
            EXPECT_EQ(ReadFile("/volume2/@pgsql/PG_VERSION"), "8.3\n");
            EXPECT_EQ(LinkOf(kPgSqlLink), "<no link>");
            EXPECT_FALSE(FileExists("/@database"));
        }
        if (c.fRenameFault) {
            EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> Can not restore pgSQL, failed to rename "
                                        "[/volume2/@pgsql] to [/volume2/@database/pgsql], errno=<any> "));
        }
        // These cases do not use the full layout, so what they made is removed by hand. A
        // /volume2/@database left from a good case would otherwise be there in the next one.
        RunProgram({"/bin/rm", "-rf", "/volume2", "/.pgsql_bkp", "/tmp/db_journal"});
        unlink(kSpaceTool);
    }
}

TEST(StepDatabaseRestore, MarkerWithoutSavedFolderStillLinksAndThenMoveIsDone)
{
    LayOldDatabase();
    WriteFile("/.pgsql_bkp", "2f1c-77aa\n");
    FakeProgram tool;
    // The tool names a volume that has no saved folder, so there is a marker but nothing to bring
    // back.
    tool.out = "/volume1\n";
    InstallFakeProgram(kSpaceTool, tool);
    const size_t mark = SyslogMark();
    // Called through the move step on purpose: it handles the marker first, and the restore
    // decides the outcome. The link is set to the volume and the marker goes, but the move itself
    // does not follow.
    EXPECT_EQ(UpdateMovePgSQL(), 0);
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> Skip restore pgSQL, because not found [/volume1/@pgsql]"));
    EXPECT_EQ(LinkOf(kPgSqlLink), kMovedPgSqlDir);
    EXPECT_FALSE(FileExists("/.pgsql_bkp"));
    // The folder on the system partition is not moved once a restore ran.
    EXPECT_TRUE(HoldsOldPgSqlTree(kPgSqlDir));
}

TEST(StepDatabaseTwice, EachStepAndTheRowsChangeNothingTheSecondTime)
{
    // Each step gets its own new layout, so none relies on what another has done. The second pass
    // must return 0 as well, and not report its work as failed because it is already done.
    for (int (*step)(void) : {UpdateDropMediaDB, UpdateBackupPgSqlDB, UpdateSqueezeCenter, UpdateMovePgSQL}) {
        LayOldDatabase();
        const TwoPasses passes = RunStepTwice(step, DatabasePaths());
        EXPECT_EQ(passes.first, 0);
        EXPECT_EQ(passes.second, 0);
        EXPECT_EQ(passes.Diff(), "");
        DetachVolume(kDbVolume);
    }
    LayOldDatabase();
    // Now the four steps run together as rows for 800 at this event, on one layout, so a step that
    // disturbs another's result on the second pass is noticed.
    const TwoPasses passes = RunTableTwice(
        800, UPDT_EVENT_BEFORE_SERVICE_START,
        {UpdateDropMediaDB, UpdateBackupPgSqlDB, UpdateSqueezeCenter, UpdateMovePgSQL}, DatabasePaths());
    EXPECT_EQ(passes.first, 0);
    EXPECT_EQ(passes.second, 0);
    EXPECT_EQ(passes.Diff(), "");
    // The converted forms: the dumps, the links, the moved database.
    for (const std::string &db : DumpedDatabases()) {
        // An unchanged second pass alone would also fit steps that do nothing. These checks show
        // that the first pass did convert the data.
        EXPECT_EQ(ReadFile(Dump(db)), DumpOf(db));
    }
    EXPECT_EQ(LinkOf(kErrMsgSys), kSysErrMsgSys);
    EXPECT_EQ(LinkOf(kErrMsgTxt), kSysErrMsgTxt);
    EXPECT_TRUE(HoldsOldPgSqlTree(kMovedPgSqlDir));
    EXPECT_EQ(LinkOf(kPgSqlLink), kMovedPgSqlDir);
    EXPECT_FALSE(FileExists(kPgSqlDir));
}
