// Backup jobs, the rsync daemon's settings and the stored passwords of
// service settings files.
#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../../novator/lib/secrets/secrets_internal.h"
#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/crypt.h"
#include "orva/encoding.h"
#include "sandbox/harness.h"
#include "step_passes.h"

using namespace orvatest;

namespace {

// Runs settings-update steps against files laid at their fixed system paths, then checks the
// return code, the resulting bytes and often the syslog. The file-based tests share those paths,
// so they first write or remove the files their step reads. Where logs matter, a mark is taken
// before the step so that only later lines count. Failure cases plant a rename fault and clear it
// before reading the files back. The helpers above the tests make and undo the stored password
// form and pick one value out of a sectioned file.
const char kRsyncdConf[] = "/etc/rsyncd.conf";
const char kLocalJobs[] = "/etc/orvalocalbkp.conf";
const char kNetJobs[] = "/etc/orvanetbkp.conf";
const char kS3Jobs[] = "/etc/orvanetbkps3.conf";
const char kMount[] = "/usr/orva/etc/mount.conf";
const char kLdap[] = "/usr/orva/etc/private/ldapbrowser.conf";
const char kPrinter[] = "/usr/orva/etc/printer.conf";

// The raw stored form of a password: the scrambled bytes themselves.
std::string Scrambled(const std::string &plain)
{
    // One byte more than the plain text is offered as room. The size variable goes in as the
    // capacity and comes back as the length used, so the resize below drops what was not filled.
    std::string out(plain.size() + 1, '\0');
    size_t cb = out.size();
    EXPECT_EQ(ORVABufCrypt(plain.data(), plain.size(), out.data(), &cb), 0);
    out.resize(cb);
    return out;
}

std::string Decrypted(const std::string &stored)
{
    char szPlain[1024] = {0};
    // A null result becomes a marker text, so an undecodable value shows up as a readable mismatch
    // instead of a null pointer turned into a string.
    const char *p = OLIBCryptSzDecrypt(stored.c_str(), szPlain, sizeof(szPlain));
    return p == nullptr ? "<not decodable>" : p;
}

// The value of key= in the section (quotes and a leading tab allowed).
std::string SectionValue(const std::string &file, const std::string &section, const std::string &key)
{
    const std::string text = ReadFile(file);
    size_t at = text.find("[" + section + "]\n");
    if (at == std::string::npos) {
        return "<no section>";
    }
    // The search starts one past the section's own bracket. The body keeps the newline before the
    // next header, so for m2 in "[m2]\nuser=u2\n[m3]\npassword=..." it is "[m2]\nuser=u2\n", and a
    // password asked of m2 is not taken from m3.
    size_t end = text.find("\n[", at + 1);
    const std::string body = text.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
    // The leading newline ties the key to the start of a line, so "pass" does not match inside
    // "google pass=". The newline ending the header serves the section's first key.
    for (const std::string &prefix : {"\n" + key + "=", "\n\t" + key + "="}) {
        size_t k = body.find(prefix);
        if (k != std::string::npos) {
            std::string v = body.substr(k + prefix.size());
            v = v.substr(0, v.find('\n'));
            // The length check keeps a lone quote character from counting as both the opening and
            // the closing one.
            if (v.size() >= 2 && v.front() == '"' && v.back() == '"') {
                v = v.substr(1, v.size() - 2);
            }
            return v;
        }
    }
    return "<no key>";
}

}  // namespace

TEST(StepBackupFolders, SharesBecomeFolderPaths)
{
    // The passing sizes are one byte above the text and its terminator: "/a:/b" takes 6 bytes with
    // its terminator, yet 6 is refused and 7 accepted; "/a" takes 3, and 4 is the size that
    // passes. Rows with a null szOut check the return code alone.
    struct Case {
        const char *szShares;
        int cbOut;
        int ret;
        const char *szOut;
    } const cases[] = {
        {"a,b", 7, 0, "/a:/b"},
        {"a,b", 6, -1, nullptr},
        {"a", 3, -1, nullptr},
        {"a", 4, 0, "/a"},
        {"music", 64, 0, "/music"},
        {"", 64, 0, "untouched"},
        {"a", 1, -1, nullptr},
        {nullptr, 64, -1, nullptr},
    };
    for (const Case &c : cases) {
        char szOut[64] = "untouched";
        // The filler text stays only for the empty share list, where the call must return 0
        // without writing to the buffer. The null test comes first because the next one reads the
        // first character.
        if (c.szShares == nullptr || c.szShares[0] != '\0') {
            memset(szOut, 0, sizeof(szOut));
        }
        const std::string what = std::string(c.szShares == nullptr ? "NULL" : c.szShares) + "/" +
                                 std::to_string(c.cbOut);
        EXPECT_EQ(UPDTBkpSharesToFolders(c.szShares, szOut, c.cbOut), c.ret) << what;
        if (c.szOut != nullptr) {
            EXPECT_STREQ(szOut, c.szOut) << what;
        }
    }
}

TEST(StepBackupFolders, JobFilesMoveSharesToFolders)
{
    // The three jobs cover the choices: folders already present win and the shares are dropped,
    // shares alone are converted in place among the other keys, and an empty share list still
    // turns into an empty folder list.
    WriteFile(kLocalJobs,
              "[both]\n\tbkp_shares=\"a,b\"\n\tbkp_folders=\"/kept\"\n"
              "[shares]\n\tdest_id=\"x\"\n\tbkp_shares=\"music,photo\"\n"
              "[empty]\n\tbkp_shares=\"\"\n",
              0600);
    const std::string netJobs = "[old]\n\tbkp_folders=\"/a\"\n\tbkp_server=\"nas\"\n";
    WriteFile(kNetJobs, netJobs, 0600);
    unlink(kS3Jobs);
    size_t mark = SyslogMark();
    EXPECT_EQ(UpdateBkpSharesToFolders(), 0);
    EXPECT_EQ(ReadFile(kLocalJobs),
              "[both]\n\tbkp_folders=\"/kept\"\n"
              "[shares]\n\tdest_id=\"x\"\n\tbkp_folders=\"/music:/photo\"\n"
              "[empty]\n\tbkp_folders=\"\"\n");
    // A job without shares is not rewritten, however its keys are written.
    EXPECT_EQ(ReadFile(kNetJobs), netJobs);
    EXPECT_FALSE(FileExists(kS3Jobs));
    // A successful conversion logs nothing at all.
    EXPECT_TRUE(SyslogTextsSince(mark).empty());
}

TEST(StepBackupFolders, AFailedRewriteStopsBeforeTheNextFile)
{
    // With no local job file, the network job file is the first one to be rewritten, so the
    // planted fault hits there. The S3 file holds shares still to be converted; finding them
    // unchanged shows that the step stopped.
    unlink(kLocalJobs);
    const std::string netJobs = "[j]\n\tbkp_shares=\"a\"\n";
    const std::string s3Jobs = "[k]\n\tbkp_shares=\"b\"\n";
    WriteFile(kNetJobs, netJobs, 0600);
    WriteFile(kS3Jobs, s3Jobs, 0600);
    FaultAdd(FK_OP_RENAME, std::string(kNetJobs) + ".*", 1, EIO, 0);
    size_t mark = SyslogMark();
    EXPECT_EQ(UpdateBkpSharesToFolders(), -1);
    FaultClearAll();
    EXPECT_EQ(ReadFile(kNetJobs), netJobs);
    EXPECT_EQ(ReadFile(kS3Jobs), s3Jobs);
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> Failed to UpdateNetBkpConf"));
}

TEST(StepBackupFolders, DataFormatMarker)
{
    // The marker is removed first, so finding it afterwards proves that this call created it.
    unlink("/var/spool/update_data_format");
    MkdirP("/var/spool");
    size_t mark = SyslogMark();
    EXPECT_EQ(UpgradeNetBackupDataFormat(), 0);
    EXPECT_TRUE(FileExists("/var/spool/update_data_format"));
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UpgradeNetBackupDataFormat"));
}

TEST(StepRsyncCharset, Utf8LineAddedOnce)
{
    struct Case {
        const char *szBefore;  // nullptr: no file
        const char *szAfter;
    } const cases[] = {
        {"uid = root\n", "uid = root\ncharset = utf-8\n"},
        {"charset = UTF-8\nuid = root\n", "charset = UTF-8\nuid = root\n"},
        {"charset = iso-8859-1\nuid = root\n", "charset = iso-8859-1\nuid = root\ncharset = utf-8\n"},
        {"uid = root", "uid = root\ncharset = utf-8\n"},
    };
    for (const Case &c : cases) {
        WriteFile(kRsyncdConf, c.szBefore, 0644);
        size_t mark = SyslogMark();
        EXPECT_EQ(UpdateAddRsyncCharSetInfo(), 0) << c.szBefore;
        EXPECT_EQ(ReadFile(kRsyncdConf), c.szAfter) << c.szBefore;
        // The log line is expected even for the row whose file already has the charset and does
        // not change.
        EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UpdateAddRsyncCharSetInfo"));
        // Another run finds the line, also behind another charset.
        EXPECT_EQ(UpdateAddRsyncCharSetInfo(), 0) << c.szBefore;
        EXPECT_EQ(ReadFile(kRsyncdConf), c.szAfter) << c.szBefore;
    }
}

TEST(StepStoredPasswords, RawValuesBecomeTheSettingsFileForm)
{
    const std::vector<novatortest::RawSecret> secrets = novatortest::RawSecrets(3);
    std::vector<std::string> plains;
    for (const auto &secret : secrets) {
        plains.push_back(secret.plain);
    }
    // Stops here if too few secrets came back, since the lines below index up to plains[2]. The
    // scrambled bytes go raw into line-based files, which is why they have to be printable.
    ASSERT_EQ(plains.size(), 3u) << "no plain texts with printable scrambled bytes";
    WriteFile(kMount,
              "[m1]\npassword=" + Scrambled(plains[0]) + "\nuser=u1\n[m2]\nuser=u2\n[m3]\npassword=" +
                  Scrambled(plains[1]) + "\n",
              0600);
    WriteFile(kPrinter, "[Google Cloud Print]\ngoogle pass=" + Scrambled(plains[2]) + "\n", 0600);
    unlink(kLdap);
    size_t mark = SyslogMark();
    EXPECT_EQ(UpdateEncryptConfPasswords(), 0);
    EXPECT_EQ(Decrypted(SectionValue(kMount, "m1", "password")), plains[0]);
    // A section without a password must not gain one, and its other keys must survive the rewrite.
    EXPECT_EQ(SectionValue(kMount, "m2", "password"), "<no key>");
    EXPECT_EQ(SectionValue(kMount, "m2", "user"), "u2");
    EXPECT_EQ(Decrypted(SectionValue(kMount, "m3", "password")), plains[1]);
    EXPECT_EQ(Decrypted(SectionValue(kPrinter, "Google Cloud Print", "google pass")), plains[2]);
    EXPECT_FALSE(FileExists(kLdap));
    const std::string mount = ReadFile(kMount);
    const std::string printer = ReadFile(kPrinter);
    // Another run leaves the converted values as they are.
    EXPECT_EQ(UpdateEncryptConfPasswords(), 0);
    EXPECT_EQ(ReadFile(kMount), mount);
    EXPECT_EQ(ReadFile(kPrinter), printer);
    // The mark predates both runs, so neither may log a password, be it plain or scrambled.
    for (const std::string &line : SyslogTextsSince(mark)) {
        for (const std::string &p : plains) {
            EXPECT_EQ(line.find(p), std::string::npos) << line;
            EXPECT_EQ(line.find(Scrambled(p)), std::string::npos) << line;
        }
    }
}

TEST(StepStoredPasswords, MissingFilesAreNoFailure)
{
    unlink(kMount);
    unlink(kPrinter);
    unlink(kLdap);
    // Absent files count as success, and the step must not create them.
    EXPECT_EQ(UpdateEncryptConfPasswords(), 0);
    EXPECT_FALSE(FileExists(kMount));
    EXPECT_FALSE(FileExists(kPrinter));
    EXPECT_FALSE(FileExists(kLdap));
}

TEST(StepRsyncdSecrets, SecretsBecomeBase64)
{
    const char kSecrets[] = "/etc/rsyncd.secrets";
    const std::string longSecret(5000, 'Q');  // Base64 already: kept whole
    struct Case {
        std::string before;
        // "ab" with its 0 byte is 61 62 00, which encodes to YWIA; YWJj is the three letters of
        // "abc" alone. In the fourth row the line without a bar is dropped, and the blanks and
        // carriage return around the entry go. 5000 Q's are a multiple of four and pass as Base64;
        // 4999 q's are not and get encoded. That last row's "after" is not compared, as the loop
        // checks it by decoding.
        std::string after;
    } const cases[] = {
        {"admin:x|YWJj\n", "admin:x|YWJj\n"},
        {"admin:x|ab\n", "admin:x|YWIA\n"},
        {"admin:x|abc\n", "admin:x|YWJj\n"},
        {"no bar here\n  bkp:y|ab \r\n", "bkp:y|YWIA\n"},
        {"u|" + longSecret + "\n", "u|" + longSecret + "\n"},
        {"u|" + std::string(4999, 'q') + "\n", "u|" + std::string(4999, 'q') + "\n"},
    };
    for (const Case &c : cases) {
        // Starts from mode 0666 so that the 0640 checked below can only come from the step.
        WriteFile(kSecrets, c.before, 0666);
        size_t mark = SyslogMark();
        EXPECT_EQ(UpdateRsyncdSecrets(), 0) << c.before.substr(0, 20);
        const std::string after = ReadFile(kSecrets);
        if (c.before.rfind("u|q", 0) == 0) {
            // A long plain secret is encoded whole: base64 -d gives it back
            // with its terminator.
            WriteFile("/tmp/enc.txt", after.substr(2, after.size() - 3), 0600);
            std::string decoded;
            const int ws = RunProgram({"/usr/bin/base64", "-d", "/tmp/enc.txt"}, &decoded);
            EXPECT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 0);
            EXPECT_EQ(decoded, std::string(4999, 'q') + std::string(1, '\0'));
        } else {
            EXPECT_EQ(after, c.after) << c.before.substr(0, 20);
        }
        EXPECT_EQ(FileMode(kSecrets), 0640u);
        struct stat st = {};
        ASSERT_EQ(stat(kSecrets, &st), 0);
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(st.st_gid, 25u);
        EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UpdateRsyncdSecrets, err=0"));
        // YW begins the Base64 of the short secrets and "|ab" is the plain form in its line, so
        // neither form may reach the log.
        for (const std::string &line : SyslogTextsSince(mark)) {
            EXPECT_EQ(line.find("YW"), std::string::npos) << line;
            EXPECT_EQ(line.find("|ab"), std::string::npos) << line;
        }
    }
    // "ab" and its terminator, as the daemon's helpers read it.
    WriteFile(kSecrets, "admin:x|ab\n", 0600);
    ASSERT_EQ(UpdateRsyncdSecrets(), 0);
    WriteFile("/tmp/enc.txt", "YWIA", 0600);
    std::string decoded;
    RunProgram({"/usr/bin/base64", "-d", "/tmp/enc.txt"}, &decoded);
    // The explicit length keeps the 0 byte, at which a plain C string would end.
    EXPECT_EQ(decoded, std::string("ab\0", 3));
}

TEST(StepRsyncdSecrets, FailedRenameLeavesTheFile)
{
    const char kSecrets[] = "/etc/rsyncd.secrets";
    const std::string before = "admin:x|ab\n";
    WriteFile(kSecrets, before, 0600);
    FaultAdd(FK_OP_RENAME, std::string(kSecrets) + ".*", 1, EIO, 0);
    size_t mark = SyslogMark();
    EXPECT_EQ(UpdateRsyncdSecrets(), -1);
    FaultClearAll();
    EXPECT_EQ(ReadFile(kSecrets), before);
    // The original's mode must stay too: the 0640 of a successful run may not reach the old file
    // when the rename fails.
    EXPECT_EQ(FileMode(kSecrets), 0600u);
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> rename /etc/rsyncd.secrets.<any> file failed! errno=5/<any>"));
    bool fLeft = false;
    if (DIR *pDir = opendir("/etc")) {
        while (dirent *pEnt = readdir(pDir)) {
            // The trailing dot in the prefix leaves out the secrets file itself and matches only
            // names built on it, such as the one in the rename message.
            fLeft = fLeft || std::string(pEnt->d_name).rfind("rsyncd.secrets.", 0) == 0;
        }
        closedir(pDir);
    }
    EXPECT_FALSE(fLeft);
    unlink(kSecrets);
    // A new mark keeps the rename failure's lines out of this check. Unlike the password step
    // above, this one treats a missing file as an error (errno 2), and it must not leave a new
    // file behind.
    mark = SyslogMark();
    EXPECT_EQ(UpdateRsyncdSecrets(), -1);
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> fail to open [/etc/rsyncd.secrets]! errno=2/<any>"));
    EXPECT_FALSE(FileExists(kSecrets));
}
