// Writing the five account files from the user database.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "orva/lock.h"
#include "orva/proc.h"
#include "sandbox/after_call_harness.h"
#include "sandbox/disk_harness.h"
#include "user_files_test_util.h"

using namespace orvatest;
using namespace accounttest;

namespace {

const char kRootPasswd[] = "root:x:0:0:root:/root:/bin/sh\n";
const char kRootShadow[] = "root:*:20000:0:99999:7:::\n";

AccountUser User(const std::string &name, uint32_t uid, std::vector<std::string> apps = {})
{
    AccountUser u;
    u.name = name;
    u.uid = uid;
    u.apps = std::move(apps);
    return u;
}

ORVAUSERDB *Open()
{
    ORVAUSERDB *pDb = ORVAUserDBOpen();
    EXPECT_NE(pDb, nullptr);
    return pDb;
}

// Opens the live database afresh from the account files and dumps it.
std::vector<std::string> DumpFresh()
{
    RemoveLiveSet();
    ORVAUSERDB *pDb = Open();
    EXPECT_EQ(ORVAUserDBDump(pDb), 0) << std::hex << OLIBCErrGet();
    ORVAUserDBClose(pDb);
    return ReadAccountFiles();
}

// Adds a user "carl" with an application list to the open database.
void AddCarl(ORVAUSERDB *pDb)
{
    ORVAUSER *pUser = nullptr;
    ASSERT_EQ(ORVAUserAlloc(&pUser, "carl", "secret", 1030, 100, "", "/home/carl", "/bin/sh", -1, 0, "c@x"), 0);
    ASSERT_EQ(ORVAUserDBSet(pDb, nullptr, 0, pUser), 0) << std::hex << OLIBCErrGet();
    ORVAUserFree(pUser);
    OLIBSZLIST *pslIds = OLIBCSzListAlloc(0);
    ASSERT_GE(OLIBCSzListPush(&pslIds, "ORVA.FTP"), 0);
    ASSERT_EQ(OLIBCListDBSet1(pDb->pAppPrivilege, "carl", pslIds, 0), 0);
    OLIBCSzListFree(pslIds);
}

// Waits until the clock's second changes: a file written now then has
// another modification time than one written before.
void NextSecond()
{
    const time_t t0 = time(nullptr);
    while (time(nullptr) == t0) {
        usleep(10000);
    }
}

}  // namespace

// Local users come out in uid order, users sharing a uid in the order they
// were stored; the privilege lines in the order of the upper-cased names.
TEST(UserDBDump, LinesInUidOrder)
{
    const AccountUser carl = User("carl", 1026);
    const AccountUser amy = User("amy", 1024, {"ORVA.FTP"});
    const AccountUser zed = User("zed", 1025, {"b:c", "a"});
    const AccountUser bea = User("bea", 1025);
    PrepareFiles({carl, amy, zed, bea});
    const std::vector<std::string> files = DumpFresh();

    std::string passwd = kRootPasswd;
    std::string shadow = kRootShadow;
    std::string orvauser = std::string("#$_@UID__INDEX@_$1026$\n") + kOrvaUserComment;
    std::string smb;
    for (const AccountUser &u : {amy, zed, bea, carl}) {
        passwd += PasswdLine(u) + "\n";
        shadow += ShadowLine(u) + "\n";
        orvauser += OrvaUserLine(u) + "\n";
        smb += SmbPasswdLine(u) + "\n";
    }
    EXPECT_EQ(files[kFilePasswd], passwd);
    EXPECT_EQ(files[kFileShadow], shadow);
    EXPECT_EQ(files[kFileOrvaUser], orvauser);
    EXPECT_EQ(files[kFileSmb], smb);
    EXPECT_EQ(files[kFileAppPriv], "AMY:ORVA.FTP\nBEA:\nCARL:\nZED:a:b;,c\n");
}

TEST(UserDBDump, IndexAndCommentAlsoWithoutUsers)
{
    PrepareFiles({}, 1024);
    const std::vector<std::string> files = DumpFresh();
    EXPECT_EQ(files[kFileOrvaUser], std::string("#$_@UID__INDEX@_$1024$\n") + kOrvaUserComment);
    EXPECT_EQ(files[kFilePasswd], kRootPasswd);
    EXPECT_EQ(files[kFileShadow], kRootShadow);
    EXPECT_EQ(files[kFileSmb], "");
    EXPECT_EQ(files[kFileAppPriv], "");
}

TEST(UserDBDump, UserWithoutMiscEntryGetsPasswdAndShadowLinesOnly)
{
    const std::vector<AccountUser> users = StdUsers();
    PrepareFiles(users);
    // bob has no line in orvauser.conf nor in smbpasswd.
    WriteFile("/etc/orvauser.conf", OrvaUserLine(users[0]) + "\n", 0644);
    WriteFile("/usr/orva/etc/private/smbpasswd", SmbPasswdLine(users[0]) + "\n", 0600);
    const std::vector<std::string> files = DumpFresh();
    EXPECT_EQ(files[kFilePasswd], kRootPasswd + PasswdLine(users[0]) + "\n" + PasswdLine(users[1]) + "\n");
    EXPECT_EQ(files[kFileShadow], kRootShadow + ShadowLine(users[0]) + "\n" + ShadowLine(users[1]) + "\n");
    EXPECT_EQ(files[kFileOrvaUser],
              std::string("#$_@UID__INDEX@_$1027$\n") + kOrvaUserComment + OrvaUserLine(users[0]) + "\n");
    EXPECT_EQ(files[kFileSmb], SmbPasswdLine(users[0]) + "\n");
}

// A domain member writes domain names only of its own workgroup, whatever
// the case in which the workgroup is written; a non-member writes all.
TEST(UserDBDump, DomainListsOfOtherDomainsDroppedOnMembers)
{
    const struct {
        const char *szSecurity;
        const char *szWorkgroup;
        const char *szExpected;
    } rgCases[] = {
        {"ads", "corp", "ALICE:ACME.Photo\nCORP\\BOB:ORVA.WebDav\n"},
        {"domain", "CORP", "ALICE:ACME.Photo\nCORP\\BOB:ORVA.WebDav\n"},
        {"user", "corp", "ALICE:ACME.Photo\nCORP\\BOB:ORVA.WebDav\nOTHER\\BOB:ORVA.FTP\n"},
    };
    for (const auto &c : rgCases) {
        PrepareFiles();
        WriteFile("/etc/orvaappprivilege.conf", "alice:ACME.Photo\nOTHER\\bob:ORVA.FTP\nCORP\\bob:ORVA.WebDav\n",
                  0644);
        DomainSettings settings;
        settings.security = c.szSecurity;
        settings.workgroup = c.szWorkgroup;
        WriteDomainSettings(settings);
        WriteFile("/usr/orva/etc/private/domain_user", "", 0600);
        EXPECT_EQ(DumpFresh()[kFileAppPriv], c.szExpected) << c.szSecurity << " " << c.szWorkgroup;
    }
}

// Each new file takes the old one's owner, group and mode (the password
// files without the bits for others), a new one a fixed mode: never what
// the umask leaves.
TEST(UserDBDump, ModesAndOwners)
{
    const struct {
        int file;
        bool fExists;
        mode_t mode;
        gid_t gid;
        mode_t umask;
        mode_t modeExpected;
    } rgCases[] = {
        {kFileShadow, true, 0640, 42, 022, 0640},  {kFileShadow, true, 0644, 0, 022, 0640},
        {kFileShadow, false, 0, 0, 0, 0600},       {kFilePasswd, true, 0644, 0, 0, 0644},
        {kFilePasswd, false, 0, 0, 0, 0644},       {kFileSmb, false, 0, 0, 0, 0600},
        {kFileSmb, true, 0666, 7, 0, 0660},        {kFileAppPriv, false, 0, 0, 0, 0644},
    };
    for (const auto &c : rgCases) {
        const char *szPath = kAccountFiles[c.file];
        PrepareFiles();
        RemoveLiveSet();
        ORVAUSERDB *pDb = Open();
        ASSERT_NE(pDb, nullptr);
        if (c.fExists) {
            ASSERT_EQ(chmod(szPath, c.mode), 0);
            ASSERT_EQ(chown(szPath, 0, c.gid), 0);
        } else {
            ASSERT_EQ(unlink(szPath), 0);
        }
        const mode_t old = umask(c.umask);
        const int ret = ORVAUserDBDump(pDb);
        umask(old);
        ORVAUserDBClose(pDb);
        EXPECT_EQ(ret, 0) << szPath;
        struct stat st;
        ASSERT_EQ(stat(szPath, &st), 0) << szPath;
        EXPECT_EQ(st.st_mode & 07777, c.modeExpected) << szPath << " " << std::oct << c.mode;
        EXPECT_EQ(st.st_uid, 0u) << szPath;
        EXPECT_EQ(st.st_gid, c.gid) << szPath;
    }
}

namespace {

// A dump onto a full "/usr/orva/etc/private": nothing changes.
void ExpectFullDiskChangesNothing(const std::vector<AccountUser> &users, const std::string &size, bool fFill)
{
    MountTmpfs("/usr/orva/etc/private", 0, "size=" + size);
    PrepareFiles(users);
    if (fFill) {
        const int fd = open("/usr/orva/etc/private/filler", O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        const std::string block(4096, 'x');
        while (write(fd, block.data(), block.size()) > 0) {
        }
        close(fd);
    }
    RemoveLiveSet();
    ORVAUSERDB *pDb = Open();
    ASSERT_NE(pDb, nullptr);
    const std::vector<std::string> before = ReadAccountFiles();
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAUserDBDump(pDb), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x2900u);
    ORVAUserDBClose(pDb);
    EXPECT_EQ(ReadAccountFiles(), before);
    EXPECT_EQ(TempFiles(), std::vector<std::string>());
}

}  // namespace

TEST(UserDBDump, FullDiskChangesNothing)
{
    ExpectFullDiskChangesNothing(StdUsers(), "16k", true);
}

// A smbpasswd larger than any stream buffer: the disk fills up in the
// middle of the file.
TEST(UserDBDump, FullDiskInTheMiddleOfALargeFileChangesNothing)
{
    std::vector<AccountUser> users;
    for (uint32_t uid = 1100; uid < 1800; uid++) {
        users.push_back(User("user" + std::to_string(uid), uid));
    }
    ExpectFullDiskChangesNothing(users, "128k", false);
    EXPECT_GT(FileSizeOf("/usr/orva/etc/private/smbpasswd"), 65536);
}

// Any failure while the files are written leaves every live file as it was
// and no temporary file.
TEST(UserDBDump, FailureBeforeTheRenamesChangesNothing)
{
    const struct {
        FkOp op;
        int err;
        uint32_t code;
        const char *szLog;
    } rgFaults[] = {
        {FK_OP_WRITE, EIO, 0x0B00, "fflush failed!! errno=5/<any>"},
        {FK_OP_WRITE, ENOSPC, 0x2900, "fflush failed!! errno=28/<any>"},
        {FK_OP_FLUSH, EIO, 0x0B00, "fflush failed!! errno=5/<any>"},
        {FK_OP_FSYNC, EIO, 0x0B00, "fsync() failed!! errno=5/<any>"},
        {FK_OP_FSYNC, ENOSPC, 0x2900, "fsync() failed!! errno=28/<any>"},
        {FK_OP_FCHOWN, EPERM, 0x0B00, "fsync() failed!! errno=1/<any>"},
        {FK_OP_FCHMOD, EIO, 0x0B00, "fsync() failed!! errno=5/<any>"},
        {FK_OP_CLOSE, EIO, 0x0B00, "fsync() failed!! errno=5/<any>"},
    };
    PrepareFiles();
    ORVAUSERDB *pDb = Open();
    ASSERT_NE(pDb, nullptr);
    AddCarl(pDb);
    const std::vector<std::string> before = ReadAccountFiles();
    for (const char *szPath : kAccountFiles) {
        for (const auto &f : rgFaults) {
            OLIBCErrSet(0);
            const size_t mark = SyslogMark();
            const int id = FaultAdd(f.op, std::string(szPath) + ".orva-rewrite-??????", 1, f.err);
            const int ret = ORVAUserDBDump(pDb);
            const unsigned hits = FaultHits(id);
            FaultClearAll();
            EXPECT_EQ(hits, 1u) << szPath << " op " << f.op;
            EXPECT_EQ(ret, -1) << szPath << " op " << f.op;
            EXPECT_EQ(OLIBCErrGet(), f.code) << szPath << " op " << f.op;
            EXPECT_EQ(ReadAccountFiles(), before) << szPath << " op " << f.op;
            EXPECT_EQ(TempFiles(), std::vector<std::string>()) << szPath << " op " << f.op;
            EXPECT_TRUE(SyslogHas(mark, std::string("user_db_dump:<digits> ") + f.szLog)) << szPath << " op " << f.op;
        }
    }
    // A temporary file that cannot be made: the ones made already go too.
    ASSERT_EQ(RunProgram({"/bin/rm", "-rf", "/usr/orva/etc/private"}), 0);
    const size_t mark = SyslogMark();
    EXPECT_EQ(ORVAUserDBDump(pDb), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0900u);
    EXPECT_TRUE(SyslogHas(mark, "user_db_dump:<digits> fail to open file[/usr/orva/etc/private/smbpasswd]"));
    EXPECT_EQ(TempFiles(), std::vector<std::string>());
    MkdirP("/usr/orva/etc/private");
    WriteFile("/usr/orva/etc/private/smbpasswd", before[kFileSmb], 0600);
    // The database was left as it was: the next dump writes the change.
    EXPECT_TRUE(LiveSetExists());
    EXPECT_EQ(ORVAUserDBDump(pDb), 0);
    ORVAUserDBClose(pDb);
    EXPECT_NE(ReadFile("/etc/passwd").find("\ncarl:x:1030:100:"), std::string::npos);
}

// The k-th rename failing: the files renamed before are new, the others
// old, no temporary file stays, and the next open reads the files again.
TEST(UserDBDump, RenameFailureKeepsEarlierFilesAndRebuilds)
{
    const int rgRenameOrder[] = {kFileAppPriv, kFileSmb, kFileShadow, kFilePasswd, kFileOrvaUser};
    for (int k = 0; k < 5; k++) {
        PrepareFiles();
        RemoveLiveSet();
        ORVAUSERDB *pDb = Open();
        ASSERT_NE(pDb, nullptr);
        AddCarl(pDb);
        const std::vector<std::string> before = ReadAccountFiles();
        OLIBCErrSet(0);
        const size_t mark = SyslogMark();
        const int id =
            FaultAdd(FK_OP_RENAME, std::string(kAccountFiles[rgRenameOrder[k]]) + ".orva-rewrite-??????", 1, EIO);
        EXPECT_EQ(ORVAUserDBDump(pDb), -1) << k;
        EXPECT_EQ(FaultHits(id), 1u) << k;
        FaultClearAll();
        EXPECT_EQ(OLIBCErrGet(), 0x2800u) << k;
        EXPECT_TRUE(SyslogHas(mark, std::string("user_db_dump:<digits> rename ") + kAccountFiles[rgRenameOrder[k]] +
                                        ".<any> file failed!"))
            << k;
        ORVAUserDBClose(pDb);

        const std::vector<std::string> after = ReadAccountFiles();
        for (int j = 0; j < 5; j++) {
            const int file = rgRenameOrder[j];
            if (j < k) {
                EXPECT_NE(after[file].find(file == kFileAppPriv ? "CARL:" : "carl:"), std::string::npos)
                    << k << " " << kAccountFiles[file];
            } else {
                EXPECT_EQ(after[file], before[file]) << k << " " << kAccountFiles[file];
            }
        }
        EXPECT_EQ(TempFiles(), std::vector<std::string>()) << k;
        EXPECT_FALSE(LiveSetExists()) << k;

        // Rebuilt from the files: carl is a user once passwd was renamed,
        // and has his list once the privilege file was.
        pDb = Open();
        ASSERT_NE(pDb, nullptr);
        EXPECT_EQ(ORVAUserDBCheckExists(pDb, "CARL", 4, nullptr, 0), k > 3 ? 1 : 0) << k;
        OLIBSZLIST *pslIds = OLIBCListDBGet1(pDb->pAppPrivilege, "carl", 0);
        EXPECT_EQ(pslIds != nullptr, k > 0) << k;
        OLIBCSzListFree(pslIds);
        ORVAUserDBClose(pDb);
    }
}

// A database that cannot be read to its end fails the dump: files written
// without the users after the failure would lose them.
TEST(UserDBDump, UnreadableDatabaseFailsTheDump)
{
    // Enough users for pages that the open does not read.
    std::vector<AccountUser> users;
    for (uint32_t uid = 1100; uid < 1400; uid++) {
        users.push_back(User("user" + std::to_string(uid), uid));
    }
    PrepareFiles(users);
    ORVAUSERDB *pDb = Open();
    ASSERT_NE(pDb, nullptr);
    ORVAUserDBClose(pDb);
    const std::vector<std::string> before = ReadAccountFiles();
    int nHit = 0;
    for (int file : {0, 2, 4}) {  // name, shadow, uid
        pDb = Open();  // a fresh handle reads its pages from the file
        ASSERT_NE(pDb, nullptr);
        OLIBCErrSet(0);
        const int id = FaultAdd(FK_OP_READ, UserDBPath(ORVA_USERDB_BASE, file), 1, EIO, 0);
        const int ret = ORVAUserDBDump(pDb);
        const unsigned hits = FaultHits(id);
        FaultClearAll();
        ORVAUserDBClose(pDb);
        if (hits == 0) {
            continue;  // served from pages read at the open
        }
        nHit++;
        EXPECT_EQ(ret, -1) << file;
        EXPECT_TRUE(ReadAccountFiles() == before) << file << ": a file changed";
        EXPECT_EQ(TempFiles(), std::vector<std::string>()) << file;
    }
    EXPECT_GT(nHit, 0) << "every page came from the open";
}

TEST(UserDBDump, DumpedDatabaseIsCurrent)
{
    PrepareFiles();
    ORVAUSERDB *pDb = Open();
    ASSERT_NE(pDb, nullptr);
    AddCarl(pDb);
    ASSERT_EQ(ORVAUserDBDump(pDb), 0);
    EXPECT_EQ(ORVAUserDBCheckAndRebuild(&pDb), 0);
    const std::vector<ino_t> inodes = LiveInodes();
    ORVAUserDBClose(pDb);
    pDb = Open();
    EXPECT_EQ(LiveInodes(), inodes);
    EXPECT_EQ(ORVAUserDBCheckExists(pDb, "CARL", 4, nullptr, 0), 1);
    ORVAUserDBClose(pDb);
    EXPECT_EQ(ORVAUserDBDump(nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
}

// A dump's files and its stamp carrying one time (the file clock did not
// tick in between): the stamp waits for the tick, so that the check right
// after the dump still finds the cache current.
TEST(UserDBDump, DumpInTheTickOfItsStampIsCurrent)
{
    PrepareFiles();
    ORVAUSERDB *pDb = Open();
    ASSERT_NE(pDb, nullptr);
    AddCarl(pDb);
    HoldClockAfterCall("futimens", UserDBPath(ORVA_USERDB_BASE, 0), 1, "/etc/passwd");
    ASSERT_EQ(ORVAUserDBDump(pDb), 0);
    ASSERT_TRUE(AfterCallActed());
    EXPECT_EQ(ORVAUserDBCheckAndRebuild(&pDb), 0);
    ORVAUserDBClose(pDb);
}

// A process killed anywhere in a dump leaves every account file whole: each
// one is, byte for byte, one of the two versions the dumps write.
TEST(UserDBDump, KilledDumpsLeaveWholeFiles)
{
    std::vector<AccountUser> setA = StdUsers();
    std::vector<AccountUser> setB = StdUsers();
    setB[0].mail = "alice@other.test";
    setB[0].apps = {"ORVA.FTP"};
    setB[1] = User("carol", 1028);
    setB[1].hash = "$1$zyxwvuts$Wq1Yx9dYv0D4Q3r2NIR8p.";
    const char *const rgszBases[2] = {"/tmp/a/.db.user", "/tmp/b/.db.user"};
    std::vector<std::string> rgVersions[2];
    for (int i = 0; i < 2; i++) {
        PrepareFiles(i == 0 ? setA : setB);
        MkdirP(i == 0 ? "/tmp/a" : "/tmp/b");
        ORVAUSERDB *pDb = nullptr;
        ASSERT_EQ(ORVAUserDBOpenFile(&pDb, rgszBases[i]), 1);
        ASSERT_EQ(ORVAUserDBDump(pDb), 0);
        ORVAUserDBClose(pDb);
        rgVersions[i] = ReadAccountFiles();
    }
    for (int j = 0; j < 5; j++) {
        ASSERT_NE(rgVersions[0][j], rgVersions[1][j]) << kAccountFiles[j];
    }

    std::mt19937 rng(29);
    int nSeenA = 0;
    int nMixed = 0;
    for (int round = 0; round < 25; round++) {
        int rgFd[2];
        ASSERT_EQ(pipe(rgFd), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ORVAUSERDB *rgpDb[2] = {nullptr, nullptr};
            for (int i = 0; i < 2; i++) {
                if (ORVAUserDBOpenFile(&rgpDb[i], rgszBases[i]) != 0) {
                    _exit(2);
                }
            }
            // A byte after every dump: the parent learns how long one takes.
            for (;;) {
                for (ORVAUSERDB *pDb : rgpDb) {
                    if (ORVAUserDBDump(pDb) != 0 || write(rgFd[1], "d", 1) != 1) {
                        _exit(3);
                    }
                }
            }
        }
        close(rgFd[1]);
        // After two dumps, a kill at a random point of the next two.
        char c = 0;
        ASSERT_EQ(read(rgFd[0], &c, 1), 1) << "round " << round;
        const auto t0 = std::chrono::steady_clock::now();
        ASSERT_EQ(read(rgFd[0], &c, 1), 1) << "round " << round;
        const long usOne =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count();
        usleep(static_cast<useconds_t>(std::uniform_int_distribution<long>(0, 2 * usOne)(rng)));
        ASSERT_EQ(kill(pid, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        close(rgFd[0]);
        ASSERT_TRUE(WIFSIGNALED(status)) << "round " << round << ": the dumping child stopped on its own";
        const std::vector<std::string> now = ReadAccountFiles();
        int nA = 0;
        for (int j = 0; j < 5; j++) {
            EXPECT_TRUE(now[j] == rgVersions[0][j] || now[j] == rgVersions[1][j])
                << "round " << round << ": " << kAccountFiles[j] << " is torn";
            nA += now[j] == rgVersions[0][j];
        }
        nSeenA += nA == 5;
        nMixed += nA > 0 && nA < 5;
    }
    printf("25 kills: %d all first version, %d mixed\n", nSeenA, nMixed);
    EXPECT_GT(nSeenA + nMixed, 0) << "no kill came after a dump had renamed anything";
}

// Debian's name service and shadow suite read the dumped files.
TEST(UserDBDump, RealClientsReadTheDumpedFiles)
{
    if (access("/usr/bin/getent", X_OK) != 0 || access("/usr/sbin/pwck", X_OK) != 0) {
        GTEST_SKIP() << "getent (libc-bin) or pwck (passwd) missing";
    }
    PrepareFiles();
    ORVAUSERDB *pDb = Open();
    ASSERT_NE(pDb, nullptr);
    AddCarl(pDb);
    ASSERT_EQ(ORVAUserDBDump(pDb), 0);
    ORVAUserDBClose(pDb);

    std::string out;
    ASSERT_EQ(RunProgram({"/usr/bin/getent", "passwd"}, &out), 0);
    EXPECT_EQ(out, ReadFile("/etc/passwd"));
    ASSERT_EQ(RunProgram({"/usr/bin/getent", "shadow"}, &out), 0);
    EXPECT_EQ(out, ReadFile("/etc/shadow"));
    EXPECT_EQ(RunProgram({"/usr/sbin/pwck", "-r", "-q", "/etc/passwd", "/etc/shadow"}, &out), 0) << out;
}

// A password changed with the shadow suite is read by the next open, and a
// later dump of another change writes its line back byte for byte.
TEST(UserDBDump, PasswordChangedByChpasswdSurvivesDumps)
{
    if (access("/usr/sbin/chpasswd", X_OK) != 0) {
        GTEST_SKIP() << "chpasswd (passwd) missing";
    }
    PrepareFiles();
    ORVAUSERDB *pDb = Open();
    ASSERT_NE(pDb, nullptr);
    ASSERT_EQ(ORVAUserDBDump(pDb), 0);
    ORVAUserDBClose(pDb);

    NextSecond();
    const std::string input = "alice:n3w pass\n";
    OLIBPROCIO io = OLIBPROCIO_INIT;
    io.pvStdin = input.data();
    io.cbStdin = input.size();
    char *argv[] = {const_cast<char *>("chpasswd"), const_cast<char *>("-c"), const_cast<char *>("MD5"), nullptr};
    ASSERT_EQ(OLIBCProcExecIO("/usr/sbin/chpasswd", argv, &io), 0);
    const std::string shadow = ReadFile("/etc/shadow");
    const size_t at = shadow.find("\nalice:$1$");
    ASSERT_NE(at, std::string::npos) << shadow;
    const std::string line = shadow.substr(at + 1, shadow.find('\n', at + 1) - at);
    const std::string hash = line.substr(6, line.find(':', 6) - 6);

    pDb = Open();
    ASSERT_NE(pDb, nullptr);
    ORVAUSER *pUser = nullptr;
    ASSERT_EQ(ORVAUserDBGet(pDb, "ALICE", &pUser), 0);
    EXPECT_EQ(std::string(pUser->szPassword), hash);
    ORVAUserFree(pUser);
    AddCarl(pDb);
    ASSERT_EQ(ORVAUserDBDump(pDb), 0);
    ORVAUserDBClose(pDb);
    const std::string dumped = ReadFile("/etc/shadow");
    EXPECT_NE(dumped.find("\n" + line), std::string::npos) << dumped;
    EXPECT_NE(dumped.find("\ncarl:$1$"), std::string::npos);
}

// A change that died after its records reached the cache file but before
// the dump renamed the account files: the stamps still match the files, the
// mark it left makes the next open of another process rebuild; a process
// holding lock_pw (a set still running) keeps it, and the set's own opens
// trust it.
TEST(UserDBDump, MarkOfADeadChangeRebuildsTheNextOpen)
{
    PrepareFiles();
    ORVAUSERDB *pDb = Open();
    ASSERT_NE(pDb, nullptr);
    ORVAUserDBClose(pDb);
    const pid_t pid = fork();
    if (pid == 0) {
        if (OLIBCFileLock(ORVA_LOCK_PW | ORVA_LOCK_EX | ORVA_LOCK_NB, 5) != 0) {
            _exit(2);
        }
        ORVAUSERDB *pChild = ORVAUserDBOpen();
        if (pChild == nullptr || ORVAUserDBSetBegin() != 0) {
            _exit(3);
        }
        AddCarl(pChild);
        // As the engine does when its buffer is full.
        for (OLIBBDB *p : {pChild->pPWDName, pChild->pPWDOrvaser, pChild->pPWDShadow, pChild->pPWDSMB,
                           pChild->pPWDUID, pChild->pAppPrivilege}) {
            if (OLIBCBdbSync(p) != 0) {
                _exit(4);
            }
        }
        // Its own opens trust what it stored.
        ORVAUSERDB *pAgain = ORVAUserDBOpen();
        _exit(pAgain != nullptr && ORVAUserDBCheckExists(pAgain, "CARL", 4, nullptr, 0) == 1 ? 9 : 5);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9) << status;
    ASSERT_EQ(access("/tmp/.db.user.set", F_OK), 0);

    // A set of another process running: left as it is.
    const pid_t holder = fork();
    if (holder == 0) {
        if (OLIBCFileLock(ORVA_LOCK_PW | ORVA_LOCK_EX | ORVA_LOCK_NB, 5) != 0) {
            _exit(2);
        }
        pause();
        _exit(0);
    }
    for (int i = 0; i < 500 && OLIBCFileLock(ORVA_LOCK_PW | ORVA_LOCK_SH | ORVA_LOCK_NB, 0) == 0; i++) {
        OLIBCFileUnlock(ORVA_LOCK_PW);
        usleep(10000);
    }
    pDb = Open();
    ASSERT_NE(pDb, nullptr);
    EXPECT_EQ(ORVAUserDBCheckExists(pDb, "CARL", 4, nullptr, 0), 1);
    ORVAUserDBClose(pDb);
    EXPECT_EQ(access("/tmp/.db.user.set", F_OK), 0);
    kill(holder, SIGKILL);
    waitpid(holder, &status, 0);

    pDb = Open();
    ASSERT_NE(pDb, nullptr);
    EXPECT_EQ(ORVAUserDBCheckExists(pDb, "CARL", 4, nullptr, 0), 0);
    ORVAUserDBClose(pDb);
    EXPECT_NE(access("/tmp/.db.user.set", F_OK), 0);
    // A finished change leaves no mark.
    ASSERT_EQ(ORVAUserDBSetBegin(), 0);
    ORVAUserDBSetEnd();
    EXPECT_NE(access("/tmp/.db.user.set", F_OK), 0);
}
