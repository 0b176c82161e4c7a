/*
 * Exercises the functions that read, check, set and remove key-value lines in a text file, singly
 * or through string hashes. A typical test writes a small text to one shared path, makes a call,
 * then compares the return value, the error record and the bytes left in the file. The error
 * record outlives a call, so many tests reset it first to tell a fresh code from an old one. The
 * getters return the value's length with its ending NUL, zero for no value and -1 for an error.
 * The setters differ in how they treat repeated keys and blanks, and the expected texts pin those
 * differences down.
 */
#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <utime.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "orva/base.h"
#include "sandbox/harness.h"

using namespace orvatest;

namespace {

// The tests share this path, so a test must write the file before it relies on its content. Those
// that expect creation, such as CreatesAMissingFileWithMode0644, need it to be absent when they
// start.
const char kConf[] = "/etc/test.conf";

// One lookup: ret is the value's length plus its NUL on success, 0 when no value is found and -1
// when the call fails.
struct GetCase {
    const char *szContent;
    const char *szKey;
    // With 0 the first matching line decides; with 1 the last matching line that has a value does,
    // so "a=1\na=\n" still gives "1".
    int flags;
    int cbBuf;
    int ret;
    const char *szValue;  // expected buffer ("-" when left untouched)
    uint32_t code;        // expected record after the call (0: not checked)
};

}  // namespace

TEST(FileGetKeyValue, Cases)
{
    // The two rows with "0123456789" mark the size limit: ten characters and a NUL need 11 bytes,
    // so a buffer of 10 fails with 0x0100 and one of 11 returns 11. Quotes keep inner blanks, so "
    // x y " counts 5 + 1 = 6. A value of blanks alone or of empty quotes is found and returns 1,
    // whereas nothing at all after the '=' returns 0 and leaves the buffer as it was.
    const GetCase cases[] = {
        {"a=1\na=2\n", "a", 0, 64, 2, "1", 0},
        {"a=1\na=2\n", "a", 1, 64, 2, "2", 0},
        {"a=1\na=\na=3\n", "a", 1, 64, 2, "3", 0},
        {"a=1\na=\n", "a", 1, 64, 2, "1", 0},
        // The first matching line decides with flag 0, even without a value.
        {"a=\na=1\n", "a", 0, 64, 0, "-", 0x2000},
        {"a=0123456789\n", "a", 0, 10, -1, "-", 0x0100},
        {"a=0123456789\n", "a", 0, 11, 11, "0123456789", 0},
        {"#a=1\n;a=2\n", "a", 0, 64, 0, "-", 0x2000},
        {" #a=1\n", "#a", 0, 64, 2, "1", 0},
        {"  \"a\" =  \" x y \"  \n", "a", 0, 64, 6, " x y ", 0},
        {"a=   \n", "a", 0, 64, 1, "", 0},
        {"a=\"\"\n", "a", 0, 64, 1, "", 0},
        {"a\n", "a", 0, 64, 0, "-", 0x2000},
        {"==a=1\n", "a", 0, 64, 2, "1", 0},
        {"A=1\n", "a", 0, 64, 0, "-", 0x2000},
        {"b=2\na=7", "a", 0, 64, 2, "7", 0},
        {"a=1\r\n", "a", 0, 64, 2, "1", 0},
        {"a=x=y\n", "a", 0, 64, 4, "x=y", 0},
        {"", "a", 0, 64, 0, "-", 0x2000},
    };
    for (const GetCase &c : cases) {
        WriteFile(kConf, c.szContent);
        char szBuf[64];
        // The marker shows whether the call wrote to the buffer: a row expecting "-" fails even if
        // only an empty string was stored.
        strcpy(szBuf, "-");
        OLIBCErrSet(0);
        EXPECT_EQ(OLIBCFileGetKeyValue(kConf, c.szKey, szBuf, c.cbBuf, c.flags), c.ret) << c.szContent;
        // A failing row has its buffer checked only if it names the marker. The row with a 10 byte
        // buffer does, so a value that does not fit must not be copied in part.
        if (c.ret >= 0 || strcmp(c.szValue, "-") == 0) {
            EXPECT_STREQ(szBuf, c.szValue) << c.szContent;
        }
        // The comparison also runs for rows whose code is 0: the record was reset before the call,
        // so a successful read must leave it at zero.
        EXPECT_EQ(OLIBCErrGet(), c.code) << c.szContent;
    }
}

TEST(FileGetKeyValue, MeasuresWithoutABuffer)
{
    WriteFile(kConf, "k=hello\n");
    // A null buffer with size 0 asks for the space needed: "hello" gives 5 + 1 = 6. A null buffer
    // with a size of 8 is refused in BadArgumentsAndFiles.
    EXPECT_EQ(OLIBCFileGetKeyValue(kConf, "k", nullptr, 0, 0), 6);
}

TEST(FileGetKeyValue, BytesAfterANulStillCount)
{
    // The explicit length carries the embedded NUL into the file, where a plain C string would
    // end. The "k=no" behind that NUL still belongs to the line of x, so only the real line start
    // "k=yes" may match, giving 3 + 1 = 4.
    WriteFile(kConf, std::string("x=\0k=no\nk=yes\n", 15));
    char szBuf[8];
    EXPECT_EQ(OLIBCFileGetKeyValue(kConf, "k", szBuf, sizeof(szBuf), 0), 4);
    EXPECT_STREQ(szBuf, "yes");

    // A NUL in the value ends the string the caller gets, trimmed there as
    // the pair readers trim it: written back, it reads the same.
    WriteFile(kConf, std::string("k= /etc:/tmp \0/x\n", 17));
    char szValue[16];
    // Filling the buffer beforehand exposes a missing terminator: stray 'Z' characters would then
    // follow the value in the comparison below.
    memset(szValue, 'Z', sizeof(szValue));
    EXPECT_EQ(OLIBCFileGetKeyValue(kConf, "k", szValue, sizeof(szValue), 0), 10);
    EXPECT_STREQ(szValue, "/etc:/tmp");
    // Measuring must agree with copying: both stop at the NUL and trim the blanks, so "/etc:/tmp"
    // takes 9 + 1 = 10 bytes either way.
    EXPECT_EQ(OLIBCFileGetKeyValue(kConf, "k", nullptr, 0, 0), 10);
}

// The key is searched many places at a time: it must be found at every
// place, past lines that share its first and last bytes or hold it later on,
// up to the very end of the text; its start alone at the end is no key.
TEST(FileGetKeyValue, FindsTheKeyAtEveryPlace)
{
    const std::string keys[] = {"k", "kq", "k_q", "setting_9", "a_key_longer_than_the_thirty_two_bytes_read_9"};
    // For a key longer than three characters the near miss has the same length, first byte and
    // last two bytes: "setting_9" becomes "sXXXXXX_9". Shorter keys have too little middle to
    // alter, so theirs is the key behind a '#', which makes a comment line.
    for (const std::string &key : keys) {
        // Only its middle differs from the key.
        const std::string nearMiss = key.size() > 3
                                         ? key.front() + std::string(key.size() - 3, 'X') + key.substr(key.size() - 2)
                                         : std::string("#") + key;
        // Each pad moves everything after the first line by one byte, so the key is tried at 41
        // neighbouring offsets.
        for (size_t pad = 0; pad <= 40; pad++) {
            // None of these lines may match: a comment, the near miss, a value that holds the key
            // right before a NUL, and a longer key that begins with the wanted one.
            const std::string head = std::string(pad, '#') + "\n" + nearMiss + "=no\nv=" + key + std::string("\0", 1) +
                                     "\n" + key + "x=no\n";
            for (const char *szEnd : {"", "\n"}) {
                const std::string what = key + " after " + std::to_string(pad) + (*szEnd ? " with" : " without");
                WriteFile(kConf, head + key + "=yes" + szEnd);
                char szBuf[8] = "-";
                EXPECT_EQ(OLIBCFileGetKeyValue(kConf, key.c_str(), szBuf, sizeof(szBuf), 0), 4) << what;
                EXPECT_STREQ(szBuf, "yes") << what;
                // Here the text stops one byte short of the key, for example "setting_" for
                // "setting_9". A search that compared past the end, or took one of the decoys in
                // head, would not return 0.
                WriteFile(kConf, head + key.substr(0, key.size() - 1) + szEnd);
                EXPECT_EQ(OLIBCFileGetKeyValue(kConf, key.c_str(), szBuf, sizeof(szBuf), 0), 0) << what;
            }
        }
    }
}

TEST(FileGetKeyValue, BadArgumentsAndFiles)
{
    WriteFile(kConf, "a=1\n");
    char szBuf[8];
    size_t mark = SyslogMark();
    // Bad arguments give 0x0D00, while a missing file and a directory in place of a file both give
    // 0x0900. The record is reset for each row, so no row can pass on the code of the one before.
    struct Case {
        const char *szFile;
        const char *szKey;
        char *szBuf;
        int cb;
        int flags;
        uint32_t code;
    } const cases[] = {
        {nullptr, "a", szBuf, 8, 0, 0x0D00},  {kConf, nullptr, szBuf, 8, 0, 0x0D00},
        {kConf, "a", szBuf, 8, -1, 0x0D00},   {kConf, "a", nullptr, 8, 0, 0x0D00},
        {"/etc/none.conf", "a", szBuf, 8, 0, 0x0900}, {"/etc", "a", szBuf, 8, 0, 0x0900},
    };
    for (const Case &c : cases) {
        OLIBCErrSet(0);
        EXPECT_EQ(OLIBCFileGetKeyValue(c.szFile, c.szKey, c.szBuf, c.cb, c.flags), -1);
        EXPECT_EQ(OLIBCErrGet(), c.code);
    }
    EXPECT_TRUE(SyslogTextsSince(mark).empty());  // no log line for these
}

TEST(FileCheckKeyValue, Cases)
{
    // "YES" matches "yes", so letter case does not count. The last argument is returned when the
    // key is absent or has no value, but a value that is merely different gives 0, even one of 512
    // characters.
    WriteFile(kConf, "on=YES\noff=no\nempty=\nlong=" + std::string(512, 'x') + "\n");
    EXPECT_EQ(OLIBCFileCheckKeyValue(kConf, "on", "yes", 7), 1);
    EXPECT_EQ(OLIBCFileCheckKeyValue(kConf, "off", "yes", 7), 0);
    EXPECT_EQ(OLIBCFileCheckKeyValue(kConf, "absent", "yes", 7), 7);
    EXPECT_EQ(OLIBCFileCheckKeyValue(kConf, "empty", "yes", 7), 7);
    EXPECT_EQ(OLIBCFileCheckKeyValue(kConf, "long", "yes", 7), 0);
    OLIBCErrSet(0);
    // A null path gives 0 and not the default 7, so a caller has to read the error record to tell
    // this from a plain mismatch.
    EXPECT_EQ(OLIBCFileCheckKeyValue(nullptr, "on", "yes", 7), 0);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
}

TEST(FileCheckKeyValue, UnreadableFileIsZeroAndLogged)
{
    // The default does not cover a file that cannot be opened: the answer is 0, and a log line
    // names the key and the inner error. OLIBCFileGetKeyValue itself logs nothing for the same
    // missing path.
    size_t mark = SyslogMark();
    EXPECT_EQ(OLIBCFileCheckKeyValue("/etc/none.conf", "on", "yes", 7), 0);
    EXPECT_TRUE(SyslogHas(mark, "file_check_key_value:<digits> OLIBCFileGetKeyValue(on) failed [0x0900 "
                                "file_get_key_value:<digits>]"));
}

TEST(FileSetKeyValue, CreatesAMissingFileWithMode0644)
{
    // Under this umask a mode of 0644 passed to open alone would end as 0600, so the test proves
    // that the mode is set regardless of the umask. The old mask is put back because it applies to
    // the whole process.
    mode_t old = umask(077);
    EXPECT_EQ(OLIBCFileSetKeyValue(kConf, "a", "1", nullptr), 1);
    umask(old);
    EXPECT_EQ(ReadFile(kConf), "a=1\n");
    EXPECT_EQ(FileMode(kConf), 0644u);
}

TEST(FileSetKeyValue, Cases)
{
    // The first matching line takes the new value and later lines with the same key are dropped,
    // as "a=3" is in the first row. Commented lines do not count as matches, so the key is
    // appended after them. An unfinished last line gets its line end before anything is appended.
    // A null format writes key, '=', value and a line feed.
    struct Case {
        const char *szBefore;
        const char *szKey;
        const char *szValue;
        const char *szFormat;
        const char *szAfter;
    } const cases[] = {
        {"a=1\nb=2\na=3\n", "a", "9", nullptr, "a=9\nb=2\n"},
        // The key as it stood before its '=' stays, blanks and all.
        {"  a = 1\n", "a", "9", nullptr, "  a =9\n"},
        {"\"a\"=1\n", "a", "9", nullptr, "\"a\"=9\n"},
        {"b=2", "a", "9", nullptr, "b=2\na=9\n"},
        {"", "a", "9", nullptr, "a=9\n"},
        {"#a=1\n;a=2\nb=2\n", "a", "9", "%s=\"%s\"\n", "#a=1\n;a=2\nb=2\na=\"9\"\n"},
        {"x=1\na=1\ny=2\n", "a", "v w", "%s=\"%s\"\n", "x=1\na=\"v w\"\ny=2\n"},
        // A line without '=' is all key; its line end is not part of it.
        {"a\nb=2\n", "a", "9", nullptr, "a=9\nb=2\n"},
        {"a\r\nb=2\n", "a", "9", nullptr, "a=9\nb=2\n"},
        {"b=2\na=1", "a", "", nullptr, "b=2\na=\n"},
    };
    for (const Case &c : cases) {
        WriteFile(kConf, c.szBefore);
        EXPECT_EQ(OLIBCFileSetKeyValue(kConf, c.szKey, c.szValue, c.szFormat), 1) << c.szBefore;
        EXPECT_EQ(ReadFile(kConf), c.szAfter) << c.szBefore;
    }
}

TEST(FileSetKeyValue, KeepsOwnerGroupAndMode)
{
    // Owner and group differ from each other, so mixing them up would show as well as losing them
    // when the file is rewritten.
    WriteFile(kConf, "a=1\n", 0600, 1000, 1001);
    EXPECT_EQ(OLIBCFileSetKeyValue(kConf, "a", "2", nullptr), 1);
    struct stat st;
    ASSERT_EQ(stat(kConf, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_uid, 1000u);
    EXPECT_EQ(st.st_gid, 1001u);
    EXPECT_EQ(ReadFile(kConf), "a=2\n");
}

TEST(FileSetKeyValue, RefusesLineBreaksInKeyOrValue)
{
    WriteFile(kConf, "a=1\n");
    // Written as it stands, the first value would turn one setting into two lines, the second
    // being "admin=yes". A carriage return is refused like a line feed, and in the key as much as
    // in the value.
    const char *const pairs[][2] = {{"a", "1\nadmin=yes"}, {"a", "1\radmin=yes"}, {"b\nc", "1"}, {"b\r", "1"}};
    for (const auto &p : pairs) {
        OLIBCErrSet(0);
        EXPECT_EQ(OLIBCFileSetKeyValue(kConf, p[0], p[1], nullptr), -1);
        EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    }
    EXPECT_EQ(ReadFile(kConf), "a=1\n");
}

TEST(FileSetKeyValue, OpenFailuresOtherThanMissingCreateNothing)
{
    OLIBCErrSet(0);
    EXPECT_EQ(OLIBCFileSetKeyValue(nullptr, "a", "1", nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_EQ(OLIBCFileSetKeyValue("/etc", "a", "1", nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0900u);
    // The file is absent here, yet the injected EACCES must be reported and not taken for a
    // missing file. The hit count proves that the call failed at this open and not somewhere
    // earlier.
    int id = FaultAdd(FK_OP_OPEN, kConf, 1, EACCES);
    EXPECT_EQ(OLIBCFileSetKeyValue(kConf, "a", "1", nullptr), -1);
    EXPECT_EQ(FaultHits(id), 1u);
    FaultClearAll();
    EXPECT_EQ(OLIBCErrGet(), 0x0900u);
    EXPECT_FALSE(FileExists(kConf));
}

TEST(FileSetKeyValues, AsOneCallPerKeyInTurn)
{
    // In the first row b and a change where they stand, the later "b=7" goes, and d and e follow
    // in the order given. The blanks before b stay, as they do with OLIBCFileSetKeyValue.
    struct Case {
        const char *szBefore;
        std::vector<const char *> keys;
        std::vector<const char *> values;
        const char *szFormat;
        const char *szAfter;
    } const cases[] = {
        // Keys met stay where they stand, in the file's order; the others
        // follow in the order given.
        {"x=1\nc=3\n  b = 2\na=1\nb=7\n", {"a", "d", "b", "e"}, {"A", "D", "B", "E"}, "%s=\"%s\"\n",
         "x=1\nc=3\n  b =\"B\"\na=\"A\"\nd=\"D\"\ne=\"E\"\n"},
        {"", {"run_ntp_client", "run_ntp_server"}, {"yes", "no"}, "%s=\"%s\"\n",
         "run_ntp_client=\"yes\"\nrun_ntp_server=\"no\"\n"},
        {"b=2", {"a", "c"}, {"1", "3"}, nullptr, "b=2\na=1\nc=3\n"},
        {"b=0", {"a", "b", "c"}, {"1", "2", "3"}, nullptr, "b=2\na=1\nc=3\n"},
        // A key given twice takes its last value, in its first place.
        {"x=1\n", {"a", "x", "a"}, {"1", "2", "3"}, nullptr, "x=2\na=3\n"},
    };
    for (const Case &c : cases) {
        WriteFile(kConf, c.szBefore);
        // Success is 1 however many pairs are written; it is not a count, as the first row with
        // its four keys shows.
        EXPECT_EQ(OLIBCFileSetKeyValues(kConf, c.keys.data(), c.values.data(), static_cast<int>(c.keys.size()),
                                        c.szFormat),
                  1)
            << c.szBefore;
        EXPECT_EQ(ReadFile(kConf), c.szAfter) << c.szBefore;
    }
}

TEST(FileSetKeyValues, OneRefusedPairWritesNone)
{
    WriteFile(kConf, "a=1\n");
    const char *const rgszKey[] = {"a", "b", "c"};
    // The bad pair sits between two good ones. If pairs were written as they were checked, "a=2"
    // would already be in the file, so the unchanged text proves that checking comes first.
    const char *const rgszValue[] = {"2", "2\nadmin=yes", "3"};
    const char *const rgszNull[] = {"2", nullptr, "3"};
    for (const char *const *rgsz : {rgszValue, rgszNull}) {
        OLIBCErrSet(0);
        EXPECT_EQ(OLIBCFileSetKeyValues(kConf, rgszKey, rgsz, 3, nullptr), -1);
        EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    }
    // An empty set of pairs is refused too, not treated as a success with nothing to do.
    EXPECT_EQ(OLIBCFileSetKeyValues(kConf, rgszKey, rgszValue, 0, nullptr), -1);
    EXPECT_EQ(ReadFile(kConf), "a=1\n");
}

// A format the section writers refuse is refused by the key-value setters
// too: without its line end the next line would run on after the value,
// without "=" the key would no longer read. Nothing is written.
TEST(FileSetKeyValue, FormatTheCheckRefusesWritesNothing)
{
    const char kBefore[] = "k=old\nother=1\n";
    // Wrapping the three setters in one signature puts them through the same formats and the same
    // expected file.
    const std::vector<std::pair<const char *, std::function<int(const char *)>>> setters = {
        {"SetKeyValue", [](const char *szFormat) { return OLIBCFileSetKeyValue(kConf, "k", "new", szFormat); }},
        {"SetKeyValues",
         [](const char *szFormat) {
             const char *szKey = "k";
             const char *szValue = "new";
             return OLIBCFileSetKeyValues(kConf, &szKey, &szValue, 1, szFormat);
         }},
        {"SetKeys",
         [](const char *szFormat) {
             // The hash is built anew for each call because OLIBCFileSetKeys takes out the pairs
             // it has used to replace a line; a second call with the same hash would find k gone.
             OLIBSZHASH *psh = OLIBCSzHashAlloc(512);
             OLIBCSzHashSetValue(&psh, "k", "new");
             const int ret = OLIBCFileSetKeys(kConf, psh, nullptr, szFormat);
             OLIBCSzHashFree(psh);
             return ret;
         }},
    };
    for (const auto &[szName, set] : setters) {
        for (const char *szFormat : {"%s=%s", "%s: %s\n"}) {
            SCOPED_TRACE(std::string(szName) + " " + szFormat);
            WriteFile(kConf, kBefore);
            OLIBCErrSet(0);
            EXPECT_EQ(set(szFormat), -1);
            EXPECT_EQ(OLIBCErrGet(), 0x4000u);
            EXPECT_EQ(ReadFile(kConf), kBefore);
        }
        SCOPED_TRACE(szName);
        WriteFile(kConf, kBefore);
        // A valid format on the same file and pair must succeed, which shows that the refusals
        // above came from the format alone.
        EXPECT_EQ(set("%s=%s\n"), 1);
        EXPECT_EQ(ReadFile(kConf), "k=new\nother=1\n");
    }
}

TEST(FileRemoveKey, RemovesEveryMatchingLine)
{
    WriteFile(kConf, "a=1\nb=2\n a =3\n#a=4\na\n", 0640, 7, 8);
    // The count is of lines: "a=1", " a =3" and the bare "a" make 3. The commented "#a=4" is no
    // match and stays.
    EXPECT_EQ(OLIBCFileRemoveKey(kConf, "a"), 3);
    EXPECT_EQ(ReadFile(kConf), "b=2\n#a=4\n");
    EXPECT_EQ(FileMode(kConf), 0640u);
}

TEST(FileRemoveKey, AbsentKeyLeavesTheFileAlone)
{
    WriteFile(kConf, "a=1\nb=2");
    // An old time stamp makes a rewrite visible: even one that put back the same bytes would move
    // the modification time.
    struct utimbuf times = {1000000000, 1000000000};
    ASSERT_EQ(utime(kConf, &times), 0);
    EXPECT_EQ(OLIBCFileRemoveKey(kConf, "c"), 0);
    EXPECT_EQ(OLIBCErrGet(), 0x2000u);
    EXPECT_EQ(ReadFile(kConf), "a=1\nb=2");
    struct stat st;
    ASSERT_EQ(stat(kConf, &st), 0);
    EXPECT_EQ(st.st_mtime, 1000000000);
    std::string out;
    // grep exits with 1 when it counts nothing, hence the "|| true". The expected 1 is the file
    // itself; a leftover whose name begins with the file's would raise it.
    RunProgram({"/bin/sh", "-c", "ls /etc | grep -c '^test.conf' || true"}, &out);
    EXPECT_EQ(out, "1\n");  // no temporary file left
}

TEST(FileRemoveKey, MissingFileKeepsTheRecord)
{
    // A missing file returns -1 but leaves the earlier record in place, so a caller cannot rely on
    // the code to explain that failure. A null key does replace the record.
    OLIBCErrSetEx(0x4000, "earlier", 5);
    EXPECT_EQ(OLIBCFileRemoveKey("/etc/none.conf", "a"), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x4000u);
    EXPECT_EQ(OLIBCFileRemoveKey(kConf, nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
}

TEST(FileLineKeyMatch, CutsTheLineAtItsEqualSign)
{
    // The arguments are writable arrays because the function puts a NUL over the '='. Blanks are
    // ignored for the comparison but stay in the line, leaving "  a ".
    char szLine[] = "  a = 1\n";
    EXPECT_EQ(OLIBCFileLineKeyMatch(szLine, "a"), 1);
    EXPECT_STREQ(szLine, "  a ");
    char szOther[] = "b=1";
    // The line is cut even when the key does not match, so a caller that still needs the whole
    // line must keep a copy.
    EXPECT_EQ(OLIBCFileLineKeyMatch(szOther, "a"), 0);
    EXPECT_STREQ(szOther, "b");
    char szComment[] = "#a=1";
    EXPECT_EQ(OLIBCFileLineKeyMatch(szComment, "#a"), 0);
    char szNoEq[] = "a\n";
    EXPECT_EQ(OLIBCFileLineKeyMatch(szNoEq, "a"), 1);
    char szEmpty[] = "===";
    EXPECT_EQ(OLIBCFileLineKeyMatch(szEmpty, ""), 0);
    OLIBCErrSet(0);
    EXPECT_EQ(OLIBCFileLineKeyMatch(nullptr, "a"), 0);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
}

TEST(FileCheckFormat, Cases)
{
    EXPECT_EQ(OLIBCFileCheckFormat(nullptr), 1);
    EXPECT_EQ(OLIBCFileCheckFormat("%s=%s\n"), 1);
    EXPECT_EQ(OLIBCFileCheckFormat("\t%s=\"%s\"\n"), 1);
    EXPECT_EQ(OLIBCFileCheckFormat("%s=\"%s\"\n"), 1);
    // The refused formats lack the '=', lack the line end, have the '=' ahead of both fields, or
    // have only one field. A null format passes, as the setters then use their default.
    for (const char *sz : {"%s %s\n", "%s=%s", "=%s%s\n", "%s=\n"}) {
        OLIBCErrSet(0);
        EXPECT_EQ(OLIBCFileCheckFormat(sz), 0) << sz;
        EXPECT_EQ(OLIBCErrGet(), 0x4000u) << sz;
    }
}

namespace {

// Builds a hash from literal pairs for the tests below. The caller owns the result and must
// release it with OLIBCSzHashFree.
OLIBSZHASH *Hash(std::initializer_list<std::pair<const char *, const char *>> pairs)
{
    OLIBSZHASH *psh = OLIBCSzHashAlloc(512);
    for (const auto &p : pairs) {
        OLIBCSzHashSetValue(&psh, p.first, p.second);
    }
    return psh;
}

}  // namespace

TEST(FileGetKeys, AllKeysLaterLinesWin)
{
    WriteFile(kConf, "a = 1\n#b=2\n b:\"x y\" \n:c:3\na=4\nnosep\n:\n");
    OLIBSZHASH *psh = Hash({{"old", "kept"}});
    // The result counts stored lines, not distinct keys: a twice, b and c make 4. Entries already
    // in the hash survive unless a line of the file has the same key.
    EXPECT_EQ(OLIBCFileGetKeys(kConf, nullptr, &psh, "=:"), 4);
    EXPECT_STREQ(OLIBCSzHashGetValue(psh, "a"), "4");
    EXPECT_STREQ(OLIBCSzHashGetValue(psh, "b"), "x y");
    EXPECT_STREQ(OLIBCSzHashGetValue(psh, "c"), "3");  // leading separators skipped
    EXPECT_STREQ(OLIBCSzHashGetValue(psh, "old"), "kept");
    EXPECT_EQ(OLIBCSzHashGetValue(psh, "nosep"), nullptr);
    OLIBCSzHashFree(psh);
}

TEST(FileGetKeys, WantedKeysFirstLineWins)
{
    WriteFile(kConf, "a=1\nb=2\na=3\nc=4\n");
    OLIBSZLIST *psl = OLIBCSzListAlloc(0);
    OLIBCSzListPush(&psl, "a");
    OLIBCSzListPush(&psl, "c");
    OLIBCSzListPush(&psl, "z");
    OLIBSZHASH *psh = Hash({});
    // With a list of wanted keys the first line wins, so a is "1" and not "3", the reverse of the
    // call without a list. The result is 2 because z is not in the file.
    EXPECT_EQ(OLIBCFileGetKeys(kConf, psl, &psh, "="), 2);
    EXPECT_STREQ(OLIBCSzHashGetValue(psh, "a"), "1");
    EXPECT_STREQ(OLIBCSzHashGetValue(psh, "c"), "4");
    EXPECT_EQ(OLIBCSzHashGetValue(psh, "b"), nullptr);
    EXPECT_EQ(psl->nItem, 3);  // the caller's list is left alone
    OLIBCErrSet(0);
    EXPECT_EQ(OLIBCFileGetKeys("/etc/none.conf", psl, &psh, "="), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0900u);
    EXPECT_EQ(OLIBCFileGetKeys(kConf, psl, &psh, nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    OLIBCSzListFree(psl);
    OLIBCSzHashFree(psh);
}

TEST(FileSetKeys, ReplacesFirstLinesAndAppendsTheRest)
{
    WriteFile(kConf, "a=1\nb=2\na=3\n", 0600, 3, 4);
    OLIBSZHASH *pshSet = Hash({{"a", "9"}});
    // Only the first line of a key is replaced and "a=3" stays, unlike with OLIBCFileSetKeyValue,
    // which drops later duplicates. The used pair leaves the hash, so nUsed falls to 0.
    EXPECT_EQ(OLIBCFileSetKeys(kConf, pshSet, nullptr, nullptr), 1);
    EXPECT_EQ(ReadFile(kConf), "a=9\nb=2\na=3\n");
    EXPECT_EQ(pshSet->nUsed, 0);
    EXPECT_EQ(FileMode(kConf), 0600u);
    OLIBCSzHashFree(pshSet);

    // Trimmed key written; a removed key drops every line; the rest appended,
    // starting a line of its own.
    WriteFile(kConf, "  b = 2\n#c=0\nc=3\nx=1\n c=4\nlast=1");
    pshSet = Hash({{"b", "7"}, {"n", "new"}});
    OLIBSZHASH *pshRemove = Hash({{"c", ""}, {"q", ""}});
    // The 3 is made up of b replaced, c removed and n appended. Once "c=3" is dropped, c is taken
    // out of pshRemove, so the later " c=4" no longer matches and stays.
    EXPECT_EQ(OLIBCFileSetKeys(kConf, pshSet, pshRemove, "%s=\"%s\"\n"), 3);
    EXPECT_EQ(ReadFile(kConf), "b=\"7\"\n#c=0\nx=1\n c=4\nlast=1\nn=\"new\"\n");
    // Keys met in the file are taken out of their hash. An appended key stays in pshSet and a key
    // never met stays in pshRemove, so a caller can tell afterwards which lines existed.
    EXPECT_STREQ(OLIBCSzHashGetValue(pshSet, "n"), "new");
    EXPECT_EQ(OLIBCSzHashGetValue(pshSet, "b"), nullptr);
    EXPECT_EQ(OLIBCSzHashGetValue(pshRemove, "c"), nullptr);
    EXPECT_NE(OLIBCSzHashGetValue(pshRemove, "q"), nullptr);
    OLIBCSzHashFree(pshSet);
    OLIBCSzHashFree(pshRemove);
}

TEST(FileSetKeys, CreatesAMissingFileAndRefusesLineBreaks)
{
    OLIBSZHASH *psh = Hash({{"k", "v"}});
    mode_t old = umask(077);
    EXPECT_EQ(OLIBCFileSetKeys(kConf, psh, nullptr, nullptr), 1);
    umask(old);
    EXPECT_EQ(ReadFile(kConf), "k=v\n");
    EXPECT_EQ(FileMode(kConf), 0644u);
    OLIBCSzHashFree(psh);
    // The file from the first half is still there, so this checks that a refused value leaves an
    // existing file unchanged.
    psh = Hash({{"k", "v\nadmin=1"}});
    OLIBCErrSet(0);
    EXPECT_EQ(OLIBCFileSetKeys(kConf, psh, nullptr, nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_EQ(ReadFile(kConf), "k=v\n");
    OLIBCSzHashFree(psh);
}

TEST(FileLineKeyMoveHash2File, Cases)
{
    OLIBSZHASH *pshSet = Hash({{"a", "1"}, {"#b", "2"}});
    OLIBSZHASH *pshRemove = Hash({{"r", ""}});
    char *szOut = nullptr;
    size_t cbOut = 0;
    // The memory stream collects what the function writes. Its buffer and size are read only after
    // fclose has brought them up to date, and the buffer must then be released with free.
    FILE *fp = open_memstream(&szOut, &cbOut);
    EXPECT_EQ(OLIBILineKeyMoveHash2File(fp, " #b=0\n", pshSet, pshRemove, nullptr), 0);  // a comment here
    EXPECT_EQ(OLIBILineKeyMoveHash2File(fp, "x=0\n", pshSet, pshRemove, nullptr), 0);
    // A result of 1 means the line was dealt with: a key to remove writes nothing, a key to set
    // writes its new pair. With 0 nothing is written and the line is left to the caller, so the
    // stream ends up holding a single line.
    EXPECT_EQ(OLIBILineKeyMoveHash2File(fp, "r = 0\n", pshSet, pshRemove, nullptr), 1);
    EXPECT_EQ(OLIBILineKeyMoveHash2File(fp, "\"a\" = 0\n", pshSet, pshRemove, "\t%s=\"%s\"\n"), 1);
    EXPECT_EQ(OLIBILineKeyMoveHash2File(fp, "a=5\n", pshSet, pshRemove, nullptr), 0);  // taken already
    fclose(fp);
    EXPECT_EQ(std::string(szOut, cbOut), "\ta=\"1\"\n");
    free(szOut);
    OLIBCErrSet(0);
    EXPECT_EQ(OLIBILineKeyMoveHash2File(nullptr, "a=1", pshSet, nullptr, nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    OLIBCSzHashFree(pshSet);
    OLIBCSzHashFree(pshRemove);
}

TEST(FileGetPair, EveryPairOfTheFile)
{
    WriteFile(kConf, "a = 1\n#b=2\n\nnoeq\n=x\nc=\"q=r\"\na=3");
    OLIBSZHASH *psh = Hash({});
    size_t mark = SyslogMark();
    // The comment, the blank line, the line without '=' and the one with an empty key are skipped.
    // Here a counts once although it has two lines, and its later value wins. Splitting at the
    // first '=' keeps "q=r" whole.
    EXPECT_EQ(OLIBCFileGetPair(kConf, &psh), 2);
    EXPECT_STREQ(OLIBCSzHashGetValue(psh, "a"), "3");
    EXPECT_STREQ(OLIBCSzHashGetValue(psh, "c"), "q=r");
    EXPECT_TRUE(SyslogTextsSince(mark).empty());
    OLIBCErrSet(0);
    EXPECT_EQ(OLIBCFileGetPair("/etc/none.conf", &psh), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0900u);
    EXPECT_EQ(OLIBCFileGetPair(kConf, nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    OLIBCSzHashFree(psh);
}
