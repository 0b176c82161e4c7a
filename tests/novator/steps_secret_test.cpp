// The notification passwords carried from the plain and text-Base64 forms
// into the settings-file form, and the server names of network backup jobs.
#include <errno.h>
#include <string.h>
#include <sys/file.h>

#include <string>
#include <vector>

#include "../../novator/lib/secrets/secrets_internal.h"
#include "backup/bkpconf_fixture.h"
#include "file_snapshot.h"
#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/bkpconf.h"
#include "orva/crypt.h"
#include "orva/encoding.h"
#include "orva/file.h"
#include "orva/mail.h"
#include "orva/sms.h"
#include "sandbox/harness.h"
#include "sandbox/lock_harness.h"
#include "sandbox/sleep_harness.h"
#include "step_passes.h"

using namespace orvatest;

namespace {

// The event-password tests and the local-backup tests both rewrite this file, so each of them lays
// its own content before it calls a step.
const char kInfo[] = "/etc/orvainfo.conf";
const char kSms[] = "/usr/orva/etc/orvasms.conf";

// The text-Base64 form: coreutils base64 of the scrambled bytes and a 0
// byte, their terminator.
std::string OldForm(const std::string &plain)
{
    // The bytes pass through a file because they may hold a 0, which a command argument cannot
    // carry. With the terminator, "abc" gives 4 bytes and so 8 Base64 characters. -w0 turns line
    // wrapping off, so the output has no newline and can stand between quotes as it is.
    std::string bytes = bkpconftest::Scramble(plain);
    bytes.push_back('\0');
    WriteFile("/tmp/old.bin", bytes, 0600);
    std::string out;
    const int ws = RunProgram({"/usr/bin/base64", "-w0", "/tmp/old.bin"}, &out);
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function returning
    // a string does not allow.
    EXPECT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 0);
    unlink("/tmp/old.bin");
    return out;
}

// Passwords of lengths 0 to 2 modulo 3 whose scrambled bytes hold a 0 at
// the start, in the middle and at the end, and plain ones.
std::vector<std::string> Passwords()
{
    // Lengths 1, 2, 3 and 10, which are 1, 2, 0 and 1 modulo 3, so every Base64 padding case
    // occurs among the plain ones too.
    std::vector<std::string> v = {"a", "ab", "abc", "Pa55w0rd!x"};
    // The scrambler turns the byte at each place on its own: the byte that
    // becomes 0 at a place is found alone.
    auto withZeroAt = [](size_t at, size_t len) {
        std::string p;
        // The text grows from the left: each candidate is scrambled behind the characters already
        // picked, so that it stands at place i when its scrambled byte is looked at.
        for (size_t i = 0; i < len; ++i) {
            char pick = 0;
            // The search starts at 1: a 0 in pick means that nothing is chosen yet, and a 0 byte
            // in the plain text would end it as a C string.
            for (int c = 1; c < 256 && pick == 0; ++c) {
                const char ch = static_cast<char>(c);
                // These characters would end or alter the quoted value when the password is
                // written into a key="value" line.
                if (ch == '"' || ch == '\n' || ch == '\r' || ch == '\\') {
                    continue;
                }
                const bool fZero = bkpconftest::Scramble(p + ch)[i] == '\0';
                // At the wanted place any byte that scrambles to 0 is taken; at the other places,
                // the first lower-case letter that does not. With at=4 and len=8, places 0 to 3
                // and 5 to 7 get letters, and place 4 gets the byte that becomes 0.
                if (fZero == (i == at) && (i == at || (c >= 'a' && c <= 'z'))) {
                    pick = ch;
                }
            }
            p += pick;
        }
        return p;
    };
    // Lengths 0, 2, 1 and 0 modulo 3.
    v.push_back(withZeroAt(0, 3));
    v.push_back(withZeroAt(4, 8));
    v.push_back(withZeroAt(6, 7));
    v.push_back(withZeroAt(8, 9));
    bool fStart = true, fMiddle = true, fEnd = true;
    // The vector holds 8 entries here, so i runs from 4 to 7: entry 4 is checked at its first
    // byte, entry 5 at its byte 4, entries 6 and 7 at their last byte. For the other entries each
    // condition is true and leaves its flag as it was.
    for (size_t i = v.size() - 4; i < v.size(); ++i) {
        const std::string s = bkpconftest::Scramble(v[i]);
        fStart = fStart && (i != v.size() - 4 || s[0] == '\0');
        fMiddle = fMiddle && (i != v.size() - 3 || s[4] == '\0');
        fEnd = fEnd && (i < v.size() - 2 || s.back() == '\0');
    }
    // Without this check a change in the scrambler could leave the 0-byte cases untested while the
    // tests that use these passwords still passed.
    EXPECT_TRUE(fStart && fMiddle && fEnd) << "no passwords with scrambled 0 bytes";
    return v;
}

// Reads the password back through the mail library, so a test sees what a reader of the settings
// sees and not just the file's text. A failed read and a null password each give a marker text,
// which then shows up in the failed comparison.
std::string MailPassword()
{
    ORVAMAIL mail = {};
    if (ORVAMailGet(&mail) != 0) {
        return "<unreadable>";
    }
    // Copied into a string of its own before the structure is freed, so the result does not depend
    // on it.
    const std::string pass = mail.szPassword != nullptr ? mail.szPassword : "<null>";
    ORVAMailFree(&mail);
    return pass;
}

// The counterpart of MailPassword for the SMS settings, with the same two markers. Here the
// library hands out a pointer, so null stands for a failed read and the structure must be given
// back.
std::string SmsPassword()
{
    ORVASMSCONF *pConf = ORVASmsConfGet();
    if (pConf == nullptr) {
        return "<unreadable>";
    }
    const std::string pass = pConf->szPassword != nullptr ? pConf->szPassword : "<null>";
    ORVASmsConfFree(pConf);
    return pass;
}

// Lays a complete SMS settings file with the given text as its password. The text goes between
// quotes unescaped, so it must hold no quote itself; Base64 text and "%%%" both meet that.
void LaySms(const std::string &stored)
{
    WriteFile(kSms,
              "[orvasms]\nsms_enable=\"yes\"\nserver=\"clickfast\"\nuser=\"u1\"\npasswd=\"" + stored +
                  "\"\nphone1code=\"1\"\nphone1num=\"5550\"\nphone2code=\"\"\nphone2num=\"\"\ninterval=\"0\"\n"
                  "[clickfast]\nport=\"443\"\n",
              0600);
}

// No captured line holds the password, its scrambled bytes or a stored form.
void ExpectNoSecretLogged(size_t mark, const std::string &plain)
{
    std::vector<std::string> forms = {plain, bkpconftest::StoredSecret(plain), OldForm(plain)};
    for (const std::string &line : SyslogTextsSince(mark)) {
        for (const std::string &form : forms) {
            // Passwords such as "a" and "ab" would be found in ordinary log text by chance, so
            // forms under 3 characters are left out. The encoded forms of those same passwords are
            // longer and are still searched for.
            if (form.size() >= 3) {
                EXPECT_EQ(line.find(form), std::string::npos) << line;
            }
        }
    }
}

}  // namespace

// Runs the two steps in their order: the first takes the plain key away, the second brings the
// value into the settings-file form. Running them in this order must give back the same password,
// whatever its length or its scrambled 0 bytes.
TEST(StepEventPass, PlainPasswordReadBackAfterBothRows)
{
    for (const std::string &plain : Passwords()) {
        WriteFile(kInfo, "eventsmtp=\"smtp.test\"\neventauth=\"yes\"\neventuser=\"u\"\neventpass=\"" + plain + "\"\n",
                  0644);
        size_t mark = SyslogMark();
        ASSERT_EQ(UpdateEventPassCrypted(), 0) << plain;
        // The search text ends in "=", so it matches the plain key only and not
        // "eventpasscrypted=", which the step leaves in its place.
        EXPECT_EQ(ReadFile(kInfo).find("eventpass="), std::string::npos) << plain;
        ASSERT_EQ(UpdateReEncryptEventPass(), 0) << plain;
        EXPECT_EQ(MailPassword(), plain);
        const std::string after = ReadFile(kInfo);
        // Both rows again: nothing changes.
        EXPECT_EQ(UpdateEventPassCrypted(), 0) << plain;
        EXPECT_EQ(UpdateReEncryptEventPass(), 0) << plain;
        EXPECT_EQ(ReadFile(kInfo), after) << plain;
        // The mark was set before the first call, so the log of all four calls is searched.
        ExpectNoSecretLogged(mark, plain);
    }
}

// Starts from a value already stored in the text-Base64 form, so only the second step is needed.
TEST(StepEventPass, OldFormReEncrypted)
{
    for (const std::string &plain : Passwords()) {
        WriteFile(kInfo, "eventsmtp=\"smtp.test\"\neventauth=\"yes\"\neventpasscrypted=\"" + OldForm(plain) + "\"\n",
                  0644);
        ASSERT_EQ(UpdateReEncryptEventPass(), 0) << plain;
        EXPECT_EQ(MailPassword(), plain);
        char szPlain[256] = {0};
        const std::string info = ReadFile(kInfo);
        // 18 is the length of eventpasscrypted=" with its opening quote, so at points to the first
        // character of the value, and the next quote ends it.
        const size_t at = info.find("eventpasscrypted=\"") + 18;
        const std::string stored = info.substr(at, info.find('"', at) - at);
        // The stored text is also decrypted directly, so the result does not rest on the mail
        // reader alone.
        EXPECT_STREQ(OLIBCryptSzDecrypt(stored.c_str(), szPlain, sizeof(szPlain)), plain.c_str());
    }
}

// Each failure must return -1 and leave the file byte for byte as it was, since the stored value
// is the only copy of the password. A file that does not exist is no failure.
TEST(StepEventPass, FailuresKeepTheValue)
{
    const std::string notBase64 = "eventpasscrypted=\"%%%\"\n";
    WriteFile(kInfo, notBase64, 0644);
    EXPECT_EQ(UpdateReEncryptEventPass(), -1);
    EXPECT_EQ(ReadFile(kInfo), notBase64);

    // A plain text with a 0 byte cannot be stored in the new form.
    const std::string withNul = "eventpasscrypted=\"" + OldForm(std::string("a\0b", 3)) + "\"\n";
    // The string above is built with an explicit length of 3; from the literal alone it would stop
    // at the 0 byte and become just "a".
    WriteFile(kInfo, withNul, 0644);
    EXPECT_EQ(UpdateReEncryptEventPass(), -1);
    EXPECT_EQ(ReadFile(kInfo), withNul);

    const std::string plain = "eventpass=\"secret1\"\n";
    WriteFile(kInfo, plain, 0644);
    // The first rename of a file whose name extends the settings path fails. The plain password
    // must then still be there, because its replacement never took effect.
    FaultAdd(FK_OP_RENAME, std::string(kInfo) + ".*", 1, EIO, 0);
    EXPECT_EQ(UpdateEventPassCrypted(), -1);
    FaultClearAll();
    EXPECT_EQ(ReadFile(kInfo), plain);

    unlink(kInfo);
    EXPECT_EQ(UpdateEventPassCrypted(), 0);
    EXPECT_EQ(UpdateReEncryptEventPass(), 0);
    // With nothing to convert, neither step may create the file.
    EXPECT_FALSE(FileExists(kInfo));
}

// A failed write, a key a later row appends, the run again: the file of a
// run that never failed, its done-sign where an uninterrupted run put it.
TEST(StepEventPass, FailedWriteFinishedByTheNextRun)
{
    const std::string old =
        "eventauth=\"yes\"\neventpasscrypted=\"" + OldForm("secret1") + "\"\nhostname=\"nas\"\n";
    // The assertion inside the lambda leaves only the lambda when it fails, not the test. The key
    // is appended in the reference run and in each failed run, so that the files can be compared
    // whole.
    auto laterRow = [] { ASSERT_EQ(OLIBCFileSetKeyValue(kInfo, "novator_snmp_community", "zTd95sgo", nullptr), 1); };
    WriteFile(kInfo, old, 0644);
    ASSERT_EQ(UpdateReEncryptEventPass(), 0);
    laterRow();
    const std::string whole = ReadFile(kInfo);

    // One round for each stage at which writing the new file can fail. The file is laid anew each
    // time because the round before ended with a converted one.
    for (FkOp op : {FK_OP_FLUSH, FK_OP_FSYNC, FK_OP_RENAME}) {
        WriteFile(kInfo, old, 0644);
        FaultAdd(op, std::string(kInfo) + ".*", 1, EIO, 1);
        EXPECT_EQ(UpdateReEncryptEventPass(), -1) << op;
        FaultClearAll();
        EXPECT_EQ(ReadFile(kInfo), old) << op;
        // The key is appended before the repeated run, while in the reference run it came after
        // the conversion. Equal files therefore show that the repeated run does not simply add its
        // own lines at the end.
        laterRow();
        EXPECT_EQ(UpdateReEncryptEventPass(), 0) << op;
        EXPECT_EQ(ReadFile(kInfo), whole) << op;
    }
}

// The plain password's removal failed: the rows after it leave the value for
// the next run, which ends as a run that never failed.
TEST(StepEventPass, FailedRemovalOfThePlainPasswordFinishedByTheNextRun)
{
    const std::string old = "eventauth=\"yes\"\neventpass=\"secret1\"\nhostname=\"nas\"\n";
    WriteFile(kInfo, old, 0644);
    ASSERT_EQ(UpdateEventPassCrypted(), 0);
    ASSERT_EQ(UpdateReEncryptEventPass(), 0);
    const std::string whole = ReadFile(kInfo);

    WriteFile(kInfo, old, 0644);
    // The first rename, which stores the encoded password, goes through; the second, which removes
    // the plain key, fails. The file then holds both keys.
    FaultAdd(FK_OP_RENAME, std::string(kInfo) + ".*", 2, EIO, 1);
    EXPECT_EQ(UpdateEventPassCrypted(), -1);
    FaultClearAll();
    const std::string left = ReadFile(kInfo);
    // Makes sure that the fault hit the removal; otherwise the checks below would not test the
    // state with both keys.
    ASSERT_NE(left.find("eventpass="), std::string::npos);
    // While a plain password still waits to be moved, the second step refuses and changes nothing.
    // Once the first step has succeeded, it goes through.
    EXPECT_EQ(UpdateReEncryptEventPass(), -1);
    EXPECT_EQ(ReadFile(kInfo), left);
    EXPECT_EQ(UpdateEventPassCrypted(), 0);
    EXPECT_EQ(UpdateReEncryptEventPass(), 0);
    EXPECT_EQ(ReadFile(kInfo), whole);
    EXPECT_EQ(MailPassword(), "secret1");

    // A plain password the move never takes (too long to read) holds
    // nothing back.
    WriteFile(kInfo, "eventpass=\"" + std::string(4095, 'p') + "\"\neventpasscrypted=\"" + OldForm("secret1") + "\"\n",
              0644);
    // The first step returns 0 although the plain key cannot be moved. The second must then
    // convert the encoded value, unlike above, where a plain key that could still be moved made it
    // return -1.
    EXPECT_EQ(UpdateEventPassCrypted(), 0);
    EXPECT_EQ(UpdateReEncryptEventPass(), 0);
}

// The SMS password has a single step, which converts the old form and must leave an already
// converted file unchanged. Text that is not Base64 gives -1 and an unchanged file; a file that
// does not exist gives 0 and stays absent.
TEST(StepSmsPass, OldFormReadBackAndLeftOnTheNextRun)
{
    for (const std::string &plain : Passwords()) {
        LaySms(OldForm(plain));
        size_t mark = SyslogMark();
        ASSERT_EQ(UpdateReEncryptSmsPass(), 0) << plain;
        EXPECT_EQ(SmsPassword(), plain);
        const std::string after = ReadFile(kSms);
        EXPECT_EQ(UpdateReEncryptSmsPass(), 0) << plain;
        EXPECT_EQ(ReadFile(kSms), after) << plain;
        ExpectNoSecretLogged(mark, plain);
    }
    LaySms("%%%");
    const std::string bad = ReadFile(kSms);
    EXPECT_EQ(UpdateReEncryptSmsPass(), -1);
    EXPECT_EQ(ReadFile(kSms), bad);
    unlink(kSms);
    EXPECT_EQ(UpdateReEncryptSmsPass(), 0);
    EXPECT_FALSE(FileExists(kSms));
}

TEST(StepBackupServerName, NameRepeatingTheAddressCleared)
{
    bkpconftest::LayHost();
    WriteFile(bkpconftest::kNetConf,
              "[same]\n\tbkp_server=\"*10.0.0.5\"\n\tbkp_ip=\"10.0.0.5\"\n\tserver_pass2=\"" +
                  bkpconftest::StoredSecret("pw2") + "\"\n"
                  "[named]\n\tbkp_server=\"*nas\"\n\tbkp_ip=\"10.0.0.6\"\n"
                  "[plain]\n\tbkp_server=\"10.0.0.7\"\n\tbkp_ip=\"10.0.0.7\"\n",
              0600);
    size_t mark = SyslogMark();
    EXPECT_EQ(UpdateNetbkpConfigServerName(), 0);
    const bkpconftest::JobFile file = bkpconftest::ParseJobFile(ReadFile(bkpconftest::kNetConf));
    EXPECT_EQ(bkpconftest::JobNamed(file, "same").keys.at("bkp_server"), "");
    EXPECT_EQ(bkpconftest::JobNamed(file, "same").keys.at("bkp_ip"), "10.0.0.5");
    // The step rewrites the job file, so keys it has no interest in, the stored password above
    // all, must come through unchanged.
    EXPECT_EQ(bkpconftest::JobNamed(file, "same").keys.at("server_pass2"), bkpconftest::StoredSecret("pw2"));
    EXPECT_EQ(bkpconftest::JobNamed(file, "named").keys.at("bkp_server"), "nas");
    EXPECT_EQ(bkpconftest::JobNamed(file, "plain").keys.at("bkp_server"), "");
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UpdateNetbkpConfigServerName, retVal: 0"));

    unlink(bkpconftest::kNetConf);
    // A new mark, so that the log line of the first call cannot satisfy the check of the second.
    mark = SyslogMark();
    EXPECT_EQ(UpdateNetbkpConfigServerName(), 0);
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UpdateNetbkpConfigServerName, retVal: 0"));
}

// Decodes a stored secret and encodes it again; the text must come back identical both for the
// scrambled form and for plain Base64 with a terminator.
TEST(StepPassCode, StoredValuesComeBackIdentical)
{
    // Scrambled 0 bytes at the start, in the middle and at the end.
    size_t mark = SyslogMark();
    const std::vector<std::string> plains = Passwords();
    for (const std::string &plain : plains) {
        // The Base64 of a plain secret with its terminator, as the rsync
        // file holds it.
        WriteFile("/tmp/p.bin", plain + std::string(1, '\0'), 0600);
        std::string rsyncForm;
        RunProgram({"/usr/bin/base64", "-w0", "/tmp/p.bin"}, &rsyncForm);
        for (const std::string &stored : {bkpconftest::StoredSecret(plain), rsyncForm}) {
            char *szOut = nullptr;
            EXPECT_EQ(UpdateEncryptPassCode(stored.c_str(), static_cast<int>(stored.size()), &szOut), 0) << stored;
            // Fatal, because building a string from a null pointer on the next line is undefined.
            ASSERT_NE(szOut, nullptr);
            EXPECT_EQ(std::string(szOut), stored);
        }
    }
    // The limit lies between these two: a plain text of 768 characters is still taken, one of 769
    // gives -1 and the log line about lenDecodePass.
    const std::string big = bkpconftest::StoredSecret(std::string(769, 'x'));
    const std::string fits = bkpconftest::StoredSecret(std::string(768, 'x'));
    char *szOut = nullptr;
    EXPECT_EQ(UpdateEncryptPassCode(big.c_str(), static_cast<int>(big.size()), &szOut), -1);
    EXPECT_TRUE(SyslogHas(mark, "novator_lib UpdateEncryptPassCode(<digits>): lenDecodePass is not enough!!"));
    EXPECT_EQ(UpdateEncryptPassCode(fits.c_str(), static_cast<int>(fits.size()), &szOut), 0);
    EXPECT_EQ(UpdateEncryptPassCode("%%%%", 4, &szOut), -1);
    EXPECT_EQ(UpdateEncryptPassCode(nullptr, 0, &szOut), -1);
    for (const std::string &plain : plains) {
        ExpectNoSecretLogged(mark, plain);
    }
}

// Runs the whole backup step over the network, S3 and rsync files with no MySQL password file,
// then the MySQL step on its own. The secrets are read back as plain text or compared with what
// was stored.
TEST(StepNetBkp, SecretsReadBackAfterTheStep)
{
    bkpconftest::LayHost();
    WriteFile(bkpconftest::kNetConf,
              "[net]\n\tbkp_server=\"nas\"\n\tbkp_ip=\"10.0.0.6\"\n\tserver_pass2=\"" +
                  bkpconftest::StoredSecret("net5ecret") + "\"\n",
              0600);
    WriteFile(bkpconftest::kS3Conf,
              "[cloud]\n\taccesskey=\"AK\"\n\tsecretkey=\"" + bkpconftest::StoredSecret("s3Secret!") + "\"\n", 0600);
    // YWJj is the Base64 of "abc" without a terminator. This line and the comment line must
    // survive the rewrite of the file, which is compared as a whole further down.
    const std::string rest = "bkp:y|YWJj\n#comment\n";
    WriteFile("/etc/rsyncd.secrets", "admin:x|" + OldForm("rs") + "\n" + rest, 0640, 0, 25);
    const std::string rsync = ReadFile("/etc/rsyncd.secrets");
    // The absent file is logged but does not fail the step.
    unlink("/etc/mysql.pass");
    size_t mark = SyslogMark();
    EXPECT_EQ(UpdateNetBkp(), 0);
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> Not found /etc/mysql.pass"));
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UpdateNetBkp"));

    void **ppJobs = nullptr;
    const int n = ORVABackupConfGetAll(&ppJobs, ORVA_BKP_TYPE_NET);
    // Fatal, because the next line reads the first entry of the list.
    ASSERT_EQ(n, 1);
    EXPECT_STREQ(static_cast<ORVANETBKPCONF *>(ppJobs[0])->szPass2Plain, "net5ecret");
    ORVABackupConfFreeAll(ppJobs, n, ORVA_BKP_TYPE_NET);
    const bkpconftest::JobFile s3 = bkpconftest::ParseJobFile(ReadFile(bkpconftest::kS3Conf));
    char szPlain[64] = {0};
    EXPECT_STREQ(OLIBCryptSzDecrypt(bkpconftest::JobNamed(s3, "cloud").keys.at("secretkey").c_str(), szPlain,
                                    sizeof(szPlain)),
                 "s3Secret!");
    // The rsync secret is re-encoded to the very same text.
    EXPECT_EQ(ReadFile("/etc/rsyncd.secrets"), rsync);
    ExpectNoSecretLogged(mark, "net5ecret");
    ExpectNoSecretLogged(mark, "s3Secret!");

    WriteFile("/etc/mysql.pass", "password=\"" + bkpconftest::StoredSecret("db5ecret") + "\"\n", 0600);
    mark = SyslogMark();
    EXPECT_EQ(UpdateMySQLPass(), 0);
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UpdateMySQLPass, err=0"));
    EXPECT_EQ(ReadFile("/etc/mysql.pass"), "password=\"" + bkpconftest::StoredSecret("db5ecret") + "\"\n");
    ExpectNoSecretLogged(mark, "db5ecret");
}

// Each part runs whatever the others gave; one whose file could not be
// written, which keeps its old form, fails the step. The next run converts it.
TEST(StepNetBkp, FailedWriteOfAnyPartFailsTheStep)
{
    bkpconftest::LayHost();
    // Each content is one that a successful conversion changes, so comparing a file with its text
    // here tells whether it was written. YWJ= decodes to "ab" but has leftover bits set in its
    // last character; an encoder writes YWI= for the same two bytes.
    const std::vector<std::pair<std::string, std::string>> files = {
        {bkpconftest::kNetConf, "[net]\n\tbkp_server=\"nas\"\n\tbkp_ip=\"10.0.0.6\"\n\tserver_pass2=\"" +
                                    bkpconftest::StoredSecret("net5ecret") + "\"\n"},
        {bkpconftest::kS3Conf,
         "[cloud]\n\taccesskey=\"AK\"\n\tsecretkey=\"" + bkpconftest::StoredSecret("s3Secret!") + "\"\n"},
        // Without quotes, and a Base64 text not in the encoder's form: both written anew.
        {"/etc/mysql.pass", "password=" + bkpconftest::StoredSecret("db5ecret") + "\n"},
        {"/etc/rsyncd.secrets", "admin:x|YWJ=\n"},
    };
    for (const auto &failed : files) {
        SCOPED_TRACE(failed.first);
        for (const auto &f : files) {
            WriteFile(f.first, f.second, 0600);
        }
        const size_t mark = SyslogMark();
        FaultAdd(FK_OP_RENAME, failed.first + "*", 1, EIO, 0);
        EXPECT_EQ(UpdateNetBkp(), -1);
        FaultClearAll();
        EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UpdateNetBkp"));
        for (const auto &f : files) {
            // The two sides agree only if the file whose rename failed kept its old text and each
            // of the other files was written, wherever the failing one stands in the order.
            EXPECT_EQ(ReadFile(f.first) == f.second, f.first == failed.first) << f.first;
        }
        // Three files are already converted by now; the repeated run must accept them and convert
        // the remaining one.
        EXPECT_EQ(UpdateNetBkp(), 0);
        EXPECT_NE(ReadFile(failed.first), failed.second);
    }
}

// Turns the old USB backup keys and their schedule line into a named job. The shares "a,b" become
// the folders "/a:/b", and the id 20110304050607-x gives the time 2011/03/04 05:06, its seconds
// dropped.
TEST(StepLocalBkp, UsbBackupKeysBecomeAJob)
{
    bkpconftest::LayHost();
    const std::string info = "hostname=\"nas\"\nusbbkpshares=\"a,b\"\nusbbkpid=\"20110304050607-x\"\n"
                             "usbbkpresult=\"ok\"\n";
    WriteFile(kInfo, info, 0644);
    WriteFile("/etc.defaults/orvainfo.conf", "maxshares=\"256\"\n", 0644);
    WriteFile("/etc/crontab", "#minute\thour\tmday\tmonth\twday\twho\tcommand\n"
                              "5\t3\t*\t*\t*\troot\t/usr/orva/bin/orvausbbkp\n", 0644);
    unlink(bkpconftest::kLocalConf);
    size_t mark = SyslogMark();
    ASSERT_EQ(UpdateLocalbkp(), 0);
    const bkpconftest::JobFile file = bkpconftest::ParseJobFile(ReadFile(bkpconftest::kLocalConf));
    const bkpconftest::Job &job = bkpconftest::JobNamed(file, "MyBackupSet");
    EXPECT_EQ(job.keys.at("dest_type"), "usbbkp");
    EXPECT_EQ(job.keys.at("dest_share"), "usbbackup");
    EXPECT_EQ(job.keys.at("dest_id"), "20110304050607-x");
    EXPECT_EQ(job.keys.at("bkp_folders"), "/a:/b");
    EXPECT_EQ(job.keys.at("last_bkp_time"), "2011/03/04 05:06");
    EXPECT_EQ(job.keys.at("last_bkp_result"), "ok");
    // The three old keys are gone and the unrelated one stays.
    EXPECT_EQ(ReadFile(kInfo), "hostname=\"nas\"\n");
    const std::string cron = ReadFile("/etc/crontab");
    EXPECT_EQ(cron.find("orvausbbkp"), std::string::npos) << cron;
    // The five schedule fields and the user are kept; only the command is replaced, and it now
    // names the job.
    EXPECT_NE(cron.find("5\t3\t*\t*\t*\troot\t/usr/orva/bin/orvalocalbkp -a \"MyBackupSet\"\n"), std::string::npos)
        << cron;
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UpdateLocalbkp, err=0"));

    // The job file is there: the job stays, and old keys found beside it
    // (a run cut after the job) go; "already done" all the same.
    WriteFile(kInfo, info, 0644);
    const std::string jobs = ReadFile(bkpconftest::kLocalConf);
    // -1 does not mean here that nothing was done: the leftover keys are still cleared away, while
    // the job file stays as it was.
    EXPECT_EQ(UpdateLocalbkp(), -1);
    EXPECT_EQ(ReadFile(kInfo), "hostname=\"nas\"\n");
    EXPECT_EQ(ReadFile(bkpconftest::kLocalConf), jobs);
    // Another job's file: nothing of the old backup is touched.
    const std::string other = "[daily]\n\tdest_type=\"local\"\n";
    WriteFile(bkpconftest::kLocalConf, other, 0600);
    WriteFile(kInfo, info, 0644);
    EXPECT_EQ(UpdateLocalbkp(), -1);
    EXPECT_EQ(ReadFile(kInfo), info);
    EXPECT_EQ(ReadFile(bkpconftest::kLocalConf), other);

    // No usable share count: nothing changes.
    unlink(bkpconftest::kLocalConf);
    // No key at all, a text that is no number, zero and a negative number. The settings laid above
    // can serve all four rounds because none of them may change the file.
    for (const char *szMax : {"", "maxshares=\"x\"\n", "maxshares=\"0\"\n", "maxshares=\"-3\"\n"}) {
        WriteFile("/etc.defaults/orvainfo.conf", szMax, 0644);
        EXPECT_EQ(UpdateLocalbkp(), -1) << szMax;
        EXPECT_EQ(ReadFile(kInfo), info) << szMax;
        EXPECT_FALSE(FileExists(bkpconftest::kLocalConf)) << szMax;
    }

    // An empty id gives an empty time.
    WriteFile("/etc.defaults/orvainfo.conf", "maxshares=\"256\"\n", 0644);
    WriteFile(kInfo, "usbbkpshares=\"a\"\nusbbkpid=\"\"\nusbbkpresult=\"\"\n", 0644);
    ASSERT_EQ(UpdateLocalbkp(), 0);
    const bkpconftest::JobFile emptyFile = bkpconftest::ParseJobFile(ReadFile(bkpconftest::kLocalConf));
    const bkpconftest::Job &empty = bkpconftest::JobNamed(emptyFile, "MyBackupSet");
    EXPECT_EQ(empty.keys.at("last_bkp_time"), "");
    EXPECT_EQ(empty.keys.at("bkp_folders"), "/a");
}

// The settings file's lock held elsewhere past its 5 seconds: the job is
// made, the old keys stay and the step fails.
TEST(StepLocalBkp, SettingsLockHeldKeepsTheOldKeys)
{
    bkpconftest::LayHost();
    const std::string info = "usbbkpshares=\"a\"\nusbbkpid=\"20110304050607-x\"\nusbbkpresult=\"ok\"\n";
    WriteFile(kInfo, info, 0644);
    WriteFile("/etc.defaults/orvainfo.conf", "maxshares=\"256\"\n", 0644);
    unlink(bkpconftest::kLocalConf);
    LockHolder holder("lock_orvainfo", LOCK_EX);
    SleepSwitch(true, true);
    // The job is written before the old keys are removed, so a lock that cannot be taken leaves
    // the backup described twice and not lost.
    EXPECT_EQ(UpdateLocalbkp(), -1);
    EXPECT_EQ(ReadFile(kInfo), info);
    EXPECT_TRUE(FileExists(bkpconftest::kLocalConf));
}

// The reverse case: when the job itself cannot be written, the old keys must stay, since they are
// then the only description of the backup. No partial job file may be left either.
TEST(StepLocalBkp, FailedJobWriteKeepsTheKeys)
{
    bkpconftest::LayHost();
    const std::string info = "usbbkpshares=\"a\"\nusbbkpid=\"20110304050607-x\"\nusbbkpresult=\"ok\"\n";
    WriteFile(kInfo, info, 0644);
    WriteFile("/etc.defaults/orvainfo.conf", "maxshares=\"256\"\n", 0644);
    unlink(bkpconftest::kLocalConf);
    FaultAdd(FK_OP_FSYNC, "/etc/*orvalocalbkp.conf*", 1, EIO, 0);
    size_t mark = SyslogMark();
    EXPECT_EQ(UpdateLocalbkp(), -1);
    FaultClearAll();
    EXPECT_EQ(ReadFile(kInfo), info);
    EXPECT_FALSE(FileExists(bkpconftest::kLocalConf));
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> ORVALocalBkpConfSetOne() failed!! orvaerr=<any>"));
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UpdateLocalbkp, err=-1"));
}

// A run whose write fails while the job file is made, among the key
// removals after the job, or at the new schedule line fails; the next run
// then leaves the files of one uninterrupted run.
TEST(StepLocalBkp, RunCutThenRunAgain)
{
    bkpconftest::LayHost();
    const std::vector<std::string> paths = {kInfo, "/etc/crontab", bkpconftest::kLocalConf};
    // Lays all three compared files and the share count anew, so each cut starts from the same
    // state as the reference run.
    auto lay = [] {
        WriteFile(kInfo, "hostname=\"nas\"\nusbbkpshares=\"a,b\"\nusbbkpid=\"20110304050607-x\"\nusbbkpresult=\"ok\"\n",
                  0644);
        WriteFile("/etc.defaults/orvainfo.conf", "maxshares=\"256\"\n", 0644);
        WriteFile("/etc/crontab", "#minute\thour\tmday\tmonth\twday\twho\tcommand\n"
                                  "5\t3\t*\t*\t*\troot\t/usr/orva/bin/orvausbbkp\n", 0644);
        unlink(bkpconftest::kLocalConf);
    };
    lay();
    ASSERT_EQ(UpdateLocalbkp(), 0);
    const novatortest::Snapshot whole = novatortest::TakeSnapshot(paths);
    // nth says which matching operation fails. ret is 0 where the cut left no job file, so the
    // next run does the whole work; it is -1 where the job already stood, so the next run only
    // finishes the rest and reports the job as present.
    const struct {
        FkOp op;
        const char *szPattern;
        unsigned nth;
        int ret;  // of the run after the cut
    } cuts[] = {
        {FK_OP_FLUSH, "/etc/*orvalocalbkp.conf*", 1, 0},
        {FK_OP_RENAME, "/etc/*orvainfo.conf*", 1, -1},
        {FK_OP_FLUSH, "/etc/orvainfo.conf*", 2, -1},  // `usbbkpid`
        {FK_OP_FSYNC, "/etc/*crontab*", 1, -1},       // the new schedule line
    };
    for (const auto &c : cuts) {
        SCOPED_TRACE(std::string(c.szPattern) + " #" + std::to_string(c.nth));
        lay();
        FaultAdd(c.op, c.szPattern, c.nth, EIO, 0);
        EXPECT_EQ(UpdateLocalbkp(), -1);
        FaultClearAll();
        EXPECT_EQ(UpdateLocalbkp(), c.ret);
        // An empty difference means that the three files match those of the uninterrupted run,
        // even where the second run returned -1.
        EXPECT_EQ(novatortest::SnapshotDiff(whole, novatortest::TakeSnapshot(paths)), "");
    }
    // A job file an earlier build's cut left without keys counts as missing.
    for (const char *szLeft : {"", "\n", "[MyBackupSet]\n"}) {
        lay();
        // Written after lay(), which deletes the job file. Even a section header without keys does
        // not count as a job, so the step returns 0 and makes it in full.
        WriteFile(bkpconftest::kLocalConf, szLeft, 0600);
        EXPECT_EQ(UpdateLocalbkp(), 0) << szLeft;
        EXPECT_EQ(novatortest::SnapshotDiff(whole, novatortest::TakeSnapshot(paths)), "") << szLeft;
    }
    // Cut between the two schedule lines: both stand beside the job.
    WriteFile("/etc/crontab", "#minute\thour\tmday\tmonth\twday\twho\tcommand\n"
                              "5\t3\t*\t*\t*\troot\t/usr/orva/bin/orvausbbkp\n"
                              "5\t3\t*\t*\t*\troot\t/usr/orva/bin/orvalocalbkp -a \"MyBackupSet\"\n", 0644);
    // The settings and the job file still stand as the last round above left them, complete. The
    // step must drop the old schedule line without adding the new one a second time.
    EXPECT_EQ(UpdateLocalbkp(), -1);
    EXPECT_EQ(novatortest::SnapshotDiff(whole, novatortest::TakeSnapshot(paths)), "");
}
