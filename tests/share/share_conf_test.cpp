/*
 * Checks the way from smb.conf into the share cache and back again. A test puts a text in
 * smb.conf, lets the cache be built from it, and then either looks at single ORVASHARE records or
 * dumps the cache and compares the resulting file. Expected texts are put together with
 * DumpSection, which is given just the keys that matter for a share. The failure tests break an
 * account lookup, a disk operation or a field value and check that the live files keep their old
 * bytes. The tests use fixed absolute paths and replace files there, so two of them cannot run
 * side by side in one file tree.
 */
#include <dirent.h>
#include <string.h>
#include <sys/mount.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "sandbox/disk_harness.h"
#include "share_test_util.h"

using namespace sharetest;
using orvatest::FaultAdd;
using orvatest::FaultClearAll;
using orvatest::ReadFile;

namespace {

// smb.conf as the dump writes it.
const std::string kDumpForm =
    "[global]\n"
    "\tworkgroup=WORK\n"
    "\tserver string=Appliance\n" +
    DumpSection({.name = "closed",
                 .forbidden = "nobody,bob,nobody",
                 .invalidUsers = "nobody,@users,nobody",
                 .path = "/volume1/closed"}) +
    DumpSection({.name = "locked",
                 .validUsers = "nobody,alice,nobody",
                 .comment = "Locked away",
                 .path = "/volume1/locked",
                 .guestOk = "no",
                 .browseable = "no",
                 .encryption = "\tencryption=show\n\tlenEncKey=32\n",
                 .editAcl = "yes",
                 .hideUnreadable = "yes",
                 .ftpNoList = "yes",
                 .ftpNoDownload = "yes",
                 .writeList = "nobody,alice,nobody"}) +
    DumpSection({.name = "photo",
                 .validUsers = "nobody,@users,nobody",
                 .comment = "System default shared folder",
                 .path = "/volume1/photo",
                 .mediaindex = "yes",
                 .readList = "nobody,@users,nobody"}) +
    DumpSection({.name = "public",
                 .validUsers = "nobody,alice,bob,@staff,nobody",
                 .comment = "Public \"files\"",
                 .path = "/volume1/public",
                 .fileindex = "yes",
                 .recycleBin = "yes",
                 .recycleAdminOnly = "yes",
                 .ftpNoModify = "yes",
                 .readList = "nobody,alice,bob,nobody",
                 .writeList = "nobody,bob,@staff,nobody",
                 .writeable = "yes"}) +
    DumpSection({.name = "secret",
                 .invalidUsers = "nobody,@staff,nobody",
                 .validUsers = "nobody,alice,nobody",
                 .path = "/volume1/secret",
                 .guestOk = "no",
                 .browseable = "no",
                 .encryption = "\tencryption=hide\n\tautodecrypt=yes\n\tlenEncKey=16\n",
                 .writeList = "nobody,alice,nobody"});

// A hand-written file: comments, case, quotes, blanks around "=", unknown
// keys, a case twin, a comment line in a share, a relative and a missing
// path.
const char kHandWritten[] =
    "#[global]\n"
    "[Global]\n"
    "\tworkgroup = WORK\n"
    "; kept as it is\n"
    "   server string = \"My NAS\"  \n"
    "\n"
    "[homes]\n"
    "\tpath = /volume1/homes\n"
    "\tbrowseable = no\n"
    "\tguest ok = no\n"
    "\twriteable = no\n"
    "[printers]\n"
    "\tpath=/var/spool/samba\n"
    "[docs]\n"
    "   comment  =  \"Team docs\"  \n"
    "path=/volume1/docs\n"
    "\n"
    "\tguest ok = no\n"
    "\twriteable = no\n"
    "\tread list = alice,ghost,@staff,nobody,ALICE\n"
    "\twrite list = bob\n"
    "\tvalid users = everybody\n"
    "\tsome unknown key = 1\n"
    "[DOCS]\n"
    "\tpath=/volume1/docs2\n"
    "\tguest ok=yes\n"
    "\twriteable=yes\n"
    "[broken]\n"
    "\tpath=/volume1/broken\n"
    "\t# a comment line is passed over\n"
    "[relative]\n"
    "\tpath=volume1/relative\n"
    "[nopath]\n"
    "\tcomment=none\n"
    "[bad/name]\n"
    "\tpath=/volume1/bad\n";

// What kHandWritten turns into. Lines of reserved sections keep their text but are trimmed and
// indented by one tab, so the empty line becomes a lone tab. In docs the unknown user ghost, the
// repeated ALICE and the inner nobody disappear, and valid users is made from the read and write
// lists (alice, @staff, bob) instead of the old "everybody". The twin DOCS loses to the first
// docs, and the sections with a relative path, no path or a slash in the name are gone.
const std::string kHandWrittenDump =
    "[Global]\n"
    "\tworkgroup = WORK\n"
    "\t; kept as it is\n"
    "\tserver string = \"My NAS\"\n"
    "\t\n"
    "[printers]\n"
    "\tpath=/var/spool/samba\n" +
    DumpSection({.name = "broken", .path = "/volume1/broken"}) +
    DumpSection({.name = "docs",
                 .validUsers = "nobody,alice,@staff,bob,nobody",
                 .comment = "Team docs",
                 .path = "/volume1/docs",
                 .guestOk = "no",
                 .readList = "nobody,alice,@staff,nobody",
                 .writeList = "nobody,bob,nobody"}) +
    DumpSection({.name = "homes", .path = "/volume1/homes", .guestOk = "no", .browseable = "no", .mediaindex = "yes"});

// Returns the names in dir that start with prefix but are longer than it, so "smb.conf" itself is
// not counted while "smb.conf.x" would be. A directory that cannot be opened gives an empty list
// as well, so callers should pass one that exists.
std::vector<std::string> TempFilesBeside(const std::string &dir, const std::string &prefix)
{
    std::vector<std::string> found;
    if (DIR *pDir = opendir(dir.c_str())) {
        while (const dirent *pEnt = readdir(pDir)) {
            // The second comparison is by content, since prefix is a std::string; comparing two
            // char pointers here would let the live file through.
            if (strncmp(pEnt->d_name, prefix.c_str(), prefix.size()) == 0 && pEnt->d_name != prefix) {
                found.push_back(pEnt->d_name);
            }
        }
        closedir(pDir);
    }
    return found;
}

}  // namespace

// The first dump is compared with the input after SortValidUsers has treated both sides, so the
// order of valid users is left open there. The second dump has to match the first without that
// help, which shows that the dump's own order is stable.
TEST(ShareConf, DumpFormRoundTripsByteForByte)
{
    SetUpShares(kDumpForm);
    ASSERT_EQ(OpenAndDump(), 0);
    const std::string first = ReadFile(kSmbConf);
    EXPECT_EQ(SortValidUsers(first), SortValidUsers(kDumpForm));
    // Built again from that dump, and dumped again: the same bytes.
    unlink(ORVA_SHAREDB_PATH);
    ASSERT_EQ(OpenAndDump(), 0);
    EXPECT_EQ(ReadFile(kSmbConf), first);
    // The second string follows "guest ok" and the third is the opposite of "writeable": public is
    // the one share here with writeable=yes and so the one with "No" at the end.
    ExpectTestparm({{"closed", {"/volume1/closed", "Yes", "Yes"}},
                    {"locked", {"/volume1/locked", "No", "Yes"}},
                    {"photo", {"/volume1/photo", "Yes", "Yes"}},
                    {"public", {"/volume1/public", "Yes", "No"}},
                    {"secret", {"/volume1/secret", "No", "Yes"}}});
}

// Runs the irregular input through the same build and dump. The sections that were turned away
// must be missing from the testparm result too, and docs shows "No" because of its guest ok, as
// its browseable is not set.
TEST(ShareConf, HandWrittenFileDumpsToGoldenBytes)
{
    SetUpShares(kHandWritten);
    ASSERT_EQ(OpenAndDump(), 0);
    EXPECT_EQ(SortValidUsers(ReadFile(kSmbConf)), SortValidUsers(kHandWrittenDump));
    ExpectTestparm({{"broken", {"/volume1/broken", "Yes", "Yes"}},
                    {"docs", {"/volume1/docs", "No", "Yes"}},
                    {"homes", {"/volume1/homes", "No", "Yes"}},
                    {"printers", {"/var/spool/samba", "No", "Yes"}}});
}

// The lists are looked at before the guest keys, and "@users" is the entry that counts. In "n" the
// invalid users entry beats the write list, giving 4 although both guest keys say yes; "rcase"
// gives 1 from the read list although the guest keys alone would give 2. Without an "@users" entry
// the pair of guest keys decides, and a pair that makes no sense falls back to 1.
TEST(ShareConf, PermissionTypeFromListsAndGuestKeys)
{
    // users_rw is added as a real group so that the "prefix" case depends on comparing the whole
    // name: "@users_rw" must not pass for "@users", which leaves no/no and therefore 4.
    grouptest::SetUpGroups(std::string(grouptest::kStdGroup) + "users_rw:x:65538:alice\n");
    WriteDefaults();
    struct Case {
        const char *szName;
        // Holds one or more keys; the loop below indents the first one, and the further ones bring
        // their own line break and tab.
        const char *szKeys;
        int fType;
    } const cases[] = {
        {"r", "read list=@users\n\tguest ok=no\n\twriteable=no", 1},
        {"rcase", "read list=bob,@USERS\n\tguest ok=yes\n\twriteable=yes", 1},
        {"w", "write list=alice,@users\n\tguest ok=no\n\twriteable=no", 2},
        {"n", "invalid users=@users\n\twrite list=@users\n\tguest ok=yes\n\twriteable=yes", 4},
        {"rw", "guest ok=yes\n\twriteable=yes", 2},
        {"ro", "guest ok=yes\n\twriteable=no", 1},
        {"na", "guest ok=no\n\twriteable=no", 4},
        {"odd", "guest ok=no\n\twriteable=yes", 1},
        {"missing", "guest ok=yes", 1},
        {"prefix", "write list=@users_rw\n\tguest ok=no\n\twriteable=no", 4},
    };
    std::string conf;
    for (const Case &c : cases) {
        conf += std::string("[") + c.szName + "]\n\tpath=/volume1/" + c.szName + "\n\t" + c.szKeys + "\n";
    }
    WriteSmbConf(conf);
    // With the cache file gone, the lookups below must take their records from the text just
    // written.
    unlink(ORVA_SHAREDB_PATH);
    // Taken before the first lookup, because the two messages checked at the end come from reading
    // the "odd" and "missing" sections.
    const size_t mark = orvatest::SyslogMark();
    for (const Case &c : cases) {
        ORVASHARE *pShare = GetShare(c.szName);
        ASSERT_NE(pShare, nullptr) << c.szName;
        EXPECT_EQ(pShare->fType, c.fType) << c.szName;
        ORVAShareFree(pShare);
    }
    EXPECT_TRUE(orvatest::SyslogHas(mark, "share_alloc_from_conf:<digits> errno=<any> unknown error!! guest ok = no, writeable = yes"));
    EXPECT_TRUE(orvatest::SyslogHas(mark, "share_alloc_from_conf:<digits> errno=<any> unknown error!! guest ok = yes, writeable = NULL"));
}

// An encryption value decides browseable by itself: "yes" and "show" give 1 even against
// browseable=no, "hide" and "no" give 0, and an unknown value such as "maybe" leaves the share
// unencrypted with its own browseable. Autodecrypt and the key length count only together with
// encryption, as "plain" shows. The names matter as well: "web" has the keys of "auto" plus a
// length, yet ends up with 0x10 and none of the encryption bits.
TEST(ShareConf, EncryptionKeys)
{
    WriteDefaults();
    struct Case {
        const char *szName;
        const char *szKeys;
        // The whole word is compared, so a stray bit fails the test too. For example, autodecrypt
        // adds 0x4 to the 0x2 of "yes", which makes the 0x6 of "auto".
        uint32_t status;
        int browseable;
        // 16 is taken over for an encrypted share; 24 in the "no" case is not accepted and becomes
        // 32, which is also the value when the key is absent.
        int cbEncKey;
    } const cases[] = {
        {"yes", "encryption=yes\n\tbrowseable=no", 0x2, 1, 32},
        {"hide", "encryption=hide", 0x2, 0, 32},
        {"show", "encryption=show\n\tlenEncKey=16", 0x3, 1, 16},
        {"no", "encryption=no\n\tlenEncKey=24", 0x3, 0, 32},
        {"other", "encryption=maybe\n\tbrowseable=no", 0x0, 0, 32},
        {"auto", "encryption=yes\n\tautodecrypt=yes", 0x6, 1, 32},
        {"plain", "autodecrypt=yes\n\tlenEncKey=16", 0x0, 1, 32},
        {"web", "encryption=yes\n\tautodecrypt=yes\n\tlenEncKey=16", 0x10, 1, 32},
        {"photo", "mediaindex=no\n\tfileindex=yes", 0x60, 1, 32},
    };
    std::string conf;
    for (const Case &c : cases) {
        conf += std::string("[") + c.szName + "]\n\tpath=/volume1/" + c.szName + "\n\tguest ok=yes\n\t" + c.szKeys +
                "\n";
    }
    SetUpShares(conf);
    for (const Case &c : cases) {
        ORVASHARE *pShare = GetShare(c.szName);
        ASSERT_NE(pShare, nullptr) << c.szName;
        EXPECT_EQ(pShare->status, c.status) << c.szName;
        EXPECT_EQ(pShare->browseable, c.browseable) << c.szName;
        EXPECT_EQ(pShare->cbEncKey, c.cbEncKey) << c.szName;
        ORVAShareFree(pShare);
    }
}

// Reads the same text as the round trip, but checks the records in between, where the "nobody" at
// both ends of a list has been taken off.
TEST(ShareConf, ForbiddenModeAndValidUsers)
{
    SetUpShares(kDumpForm);
    ORVASHARE *pShare = GetShare("closed");
    ASSERT_NE(pShare, nullptr);
    EXPECT_EQ(pShare->status & 0x8, 0x8u);
    // The file has two lists for closed. The record carries the one given as forbidden, bob, and
    // not the "@users" of its invalid users.
    EXPECT_STREQ(pShare->szInvalidUsers, "bob");
    // Not 4, as "@users" in the invalid users would give by the list rule: in this mode that entry
    // does not count, and the guest keys yield 1.
    EXPECT_EQ(pShare->fType, 1);
    ORVAShareFree(pShare);
    pShare = GetShare("public");
    ASSERT_NE(pShare, nullptr);
    EXPECT_STREQ(pShare->szReadList, "alice,bob");
    EXPECT_STREQ(pShare->szWriteList, "bob,@staff");
    EXPECT_STREQ(pShare->szComment, "Public \"files\"");
    // 0x340 is 0x40 + 0x100 + 0x200, from a section that sets fileindex, the recycle bin and its
    // admin-only key.
    EXPECT_EQ(pShare->status, 0x340u);
    EXPECT_EQ(pShare->ftpDisable, 2);
    ORVAShareFree(pShare);
}

// The two bytes 0xff 0xfe make the check of the whole list fail. The text must then stay as it was
// read, since an emptied list would also drop the refusal of bob. The type still comes from the
// guest keys, which give 2.
TEST(ShareConf, FailedListCheckKeepsTheText)
{
    SetUpShares("[public]\n\tpath=/volume1/public\n\tinvalid users=bob,\xff\xfe\n\tguest ok=yes\n\twriteable=yes\n");
    const size_t mark = orvatest::SyslogMark();
    ORVASHARE *pShare = GetShare("public");
    ASSERT_NE(pShare, nullptr);
    EXPECT_STREQ(pShare->szInvalidUsers, "bob,\xff\xfe");
    EXPECT_EQ(pShare->fType, 2);
    ORVAShareFree(pShare);
    EXPECT_TRUE(orvatest::SyslogHas(mark, "share_alloc_from_conf:<digits> ORVAUserGetValidUserList2 error. sz[0]=[bob,<any>]"));
}

// A build that cannot look up accounts must fail as a whole. If it went on, every name in the
// lists would look unknown, and the next dump could write the shortened lists to smb.conf.
TEST(ShareConf, AccountDatabaseFailureKeepsCacheAndSmbConf)
{
    SetUpShares(kDumpForm);
    ASSERT_EQ(OpenAndDump(), 0);
    const std::string cache = ReadFile(ORVA_SHAREDB_PATH);
    const std::string conf = ReadFile(kSmbConf);
    // The group database can be neither opened nor built.
    for (int i = 0; i < 3; i++) {
        unlink(orvatest::GroupDBPath(ORVA_GROUPDB_BASE, i).c_str());
    }
    ASSERT_EQ(rename("/etc/group", "/etc/group.away"), 0);
    // Cleared first so that the code read below can only have been set by this rebuild.
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAShareDBRebuild(), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0900u);
    EXPECT_EQ(ReadFile(ORVA_SHAREDB_PATH), cache);
    EXPECT_EQ(ReadFile(kSmbConf), conf);
    EXPECT_EQ(TempFilesBeside("/tmp", ".db.orvashare.tmp"), std::vector<std::string>{});
    // A stale cache whose rebuild fails keeps its shares.
    orvatest::SetMTime(kSmbConf, kConfTime + 60);
    ORVASHARE *pShare = GetShare("public");
    EXPECT_NE(pShare, nullptr);
    ORVAShareFree(pShare);
    EXPECT_EQ(ReadFile(ORVA_SHAREDB_PATH), cache);
}

// Breaks the dump at its flush, its fsync and its rename in turn. Each round starts from a fresh
// setup, and each must leave both the old text and no temporary file beside it.
TEST(ShareConf, FailedDumpLeavesSmbConfAsItWas)
{
    struct Case {
        FkOp op;
        int err;
    } const cases[] = {{FK_OP_FLUSH, EIO}, {FK_OP_FLUSH, ENOSPC}, {FK_OP_FSYNC, EIO}, {FK_OP_RENAME, EIO}};
    for (const Case &c : cases) {
        SetUpShares(kDumpForm);
        ORVASHAREDB *pDb = ORVAShareDBOpen();
        ASSERT_NE(pDb, nullptr);
        // This share is in the cache but not in smb.conf, so a dump that got through would change
        // the file and be noticed. Its strings are literals, which is why the record is never
        // handed to ORVAShareFree.
        ORVASHARE extra = {};
        extra.szName = const_cast<char *>("extra");
        extra.szPath = const_cast<char *>("/volume1/extra");
        extra.fType = 1;
        ASSERT_EQ(ORVAShareDBSet(pDb, nullptr, &extra), 0);
        // The trailing star also covers a temporary file whose name begins with "smb.conf", not
        // just the live file.
        FaultAdd(c.op, "/usr/orva/etc/smb.conf*", 1, c.err, 0);
        EXPECT_EQ(ORVAShareDBDump(pDb), -1) << c.op;
        // The faults are lifted before the files are read back, and before the next round sets up
        // its own.
        FaultClearAll();
        EXPECT_EQ(ReadFile(kSmbConf), kDumpForm) << c.op;
        EXPECT_EQ(TempFilesBeside("/usr/orva/etc", "smb.conf"), std::vector<std::string>{}) << c.op;
        ORVAShareDBClose(pDb);
    }
}

// Uses a really full file system where the test above uses injected errors, so the failure comes
// at whatever write first finds no room.
TEST(ShareConf, DumpOnAFullDiskLeavesSmbConfAsItWas)
{
    SetUpShares(kDumpForm);
    ORVASHAREDB *pDb = ORVAShareDBOpen();
    ASSERT_NE(pDb, nullptr);
    // Mounted after the cache was opened. The mount hides the earlier smb.conf, which therefore
    // has to be written again.
    orvatest::MountTmpfs("/usr/orva/etc", 0, "size=64k");
    orvatest::WriteFile(kSmbConf, kDumpForm, 0644);
    // Fill the disk, leaving less room than the dump needs.
    orvatest::WriteFile("/usr/orva/etc/filler", std::string(64 * 1024 - 4096, 'x'), 0644);
    // The filler takes 65536 - 4096 = 61440 bytes, leaving 4096 for smb.conf and the new file
    // together. Forty shares with paths of 75 or 76 characters add 3030 bytes in paths alone, on
    // top of the sections already there.
    for (int i = 0; i < 40; i++) {
        const std::string name = "share" + std::to_string(i);
        const std::string path = "/volume1/" + name + std::string(60, 'p');
        ORVASHARE s = {};
        // The record only points into name and path, so both strings must live until
        // ORVAShareDBSet has returned.
        s.szName = const_cast<char *>(name.c_str());
        s.szPath = const_cast<char *>(path.c_str());
        s.fType = 1;
        ASSERT_EQ(ORVAShareDBSet(pDb, nullptr, &s), 0);
    }
    EXPECT_EQ(ORVAShareDBDump(pDb), -1);
    EXPECT_EQ(ReadFile(kSmbConf), kDumpForm);
    EXPECT_EQ(TempFilesBeside("/usr/orva/etc", "smb.conf"), std::vector<std::string>{});
    ORVAShareDBClose(pDb);
}

// A value with a line break could open a section of its own in smb.conf. Such a record is refused
// when it is set, so it never gets as far as the dump.
TEST(ShareConf, LineBreaksNeverReachSmbConf)
{
    SetUpShares(kDumpForm);
    ORVASHAREDB *pDb = ORVAShareDBOpen();
    ASSERT_NE(pDb, nullptr);
    ORVASHARE *pShare = nullptr;
    ASSERT_EQ(ORVAShareDBGet(pDb, "public", &pShare), 0);
    // A shallow copy: it shares its strings with pShare, so only pShare is freed, and not before
    // the copy is done with.
    ORVASHARE changed = *pShare;
    changed.szComment = const_cast<char *>("x\n[evil]\npath=/\nguest ok=yes");
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAShareDBSet(pDb, "public", &changed), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    // The good comment goes back in first, so that the next refusal can only be due to the read
    // list.
    changed.szComment = pShare->szComment;
    changed.szReadList = const_cast<char *>("alice\n[evil]");
    EXPECT_EQ(ORVAShareDBSet(pDb, "public", &changed), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    // A path ending in "\" would take the next line into it; blanks at its
    // end would be lost.
    changed.szReadList = pShare->szReadList;
    for (const char *szPath : {"/volume1/public\\", "/volume1/public\\ \t", "/volume1/public "}) {
        changed.szPath = const_cast<char *>(szPath);
        OLIBCErrSet(0);
        EXPECT_EQ(ORVAShareDBSet(pDb, "public", &changed), -1) << szPath;
        EXPECT_EQ(OLIBCErrGet(), 0x0D00u) << szPath;
    }
    // The dump must still work after the refusals and show each share with its former values.
    ASSERT_EQ(ORVAShareDBDump(pDb), 0);
    ORVAShareFree(pShare);
    ORVAShareDBClose(pDb);
    EXPECT_EQ(ReadFile(kSmbConf).find("evil"), std::string::npos);
    ExpectTestparm({{"closed", {"/volume1/closed", "Yes", "Yes"}},
                    {"locked", {"/volume1/locked", "No", "Yes"}},
                    {"photo", {"/volume1/photo", "Yes", "Yes"}},
                    {"public", {"/volume1/public", "Yes", "No"}},
                    {"secret", {"/volume1/secret", "No", "Yes"}}});
}

// With no share at all, the reserved sections are still written. They are sorted without regard to
// case, while each name keeps its spelling and each line its text behind a single tab; [home] is
// kept in the same way.
TEST(ShareConf, ReservedSectionsOnlyDumpInKeyOrder)
{
    SetUpShares("[printers]\n\tload printers = no\n[home]\n  x = 1\n[GLOBAL]\n\tworkgroup=W\n");
    ASSERT_EQ(OpenAndDump(), 0);
    EXPECT_EQ(ReadFile(kSmbConf), "[GLOBAL]\n\tworkgroup=W\n[home]\n\tx = 1\n[printers]\n\tload printers = no\n");
}
