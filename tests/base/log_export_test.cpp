// Export of event logs to text, event texts, level names, paths and the
// settings file of the logs.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "log_fixture.h"
#include "orva/base.h"
#include "sandbox/harness.h"
#include "sandbox/planted_harness.h"

using namespace orvatest;
using namespace logtest;

namespace {

// The log that tests build byte by byte: a 16-byte header with the start offset at byte 8 and the
// end offset at byte 12, both big-endian, followed by the records. A test writes this file,
// exports it to kOut, then compares the text and in some cases the header that the export left
// behind.
const char *kLog = "/var/log/fixture.log";
const char *kOut = "/tmp/export.txt";

// SetUp runs before every TEST_F, so the zone and the event texts are in place before any record
// is exported.
class LogExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        PinZone();
        WriteEventsFiles();
    }
};

// Builds one expected line of output: level number, level name, time, program, user and sentence,
// parted by tabs. Time and user are fixed to kTimeText and alice, so it fits records built with
// the fixture's values for both. Line(3, "Error", "y then x") is the line for a level 3 record of
// prog.
std::string Line(int level, const char *szLevel, const char *szText, const char *szProg = "prog")
{
    return std::to_string(level) + "\t" + szLevel + "\t" + kTimeText + "\t" + szProg + "\talice\t" + szText + "\n";
}

TEST_F(LogExport, UnwrappedLogExportsEveryRecordInOrder)
{
    std::string area = RecordBytes({.id = 0x11800602, .a1 = "V1", .a2 = "md0"}) +
                       RecordBytes({.id = 0x12A00003, .a1 = "x", .a2 = "y", .level = 3}) +
                       RecordBytes({.id = 0x11800603, .a1 = "third", .level = 7, .prog = "tool"});
    // Start 16 is the first byte after the header, and the end is 16 plus the size of the records.
    // With start below end, the records form one run.
    WriteFile(kLog, Header(16, 16 + static_cast<uint32_t>(area.size())) + area, 0600);
    ASSERT_EQ(0, ORVALogFileExport(kLog, kOut, "enu"));
    EXPECT_EQ(Line(1, "Information", "Volume V1 created on md0") + Line(3, "Error", "y then x") +
                  Line(7, "Other", "third", "tool"),
              ReadFile(kOut));
    // Applies to an output that did not exist before the export.
    EXPECT_EQ(0600u, FileMode(kOut));
}

TEST_F(LogExport, WrappedLogExportsOlderRunThenNewer)
{
    std::string newer = RecordBytes({.id = 0x11800603, .a1 = "new1"}) + RecordBytes({.id = 0x11800603, .a1 = "new2"});
    std::string freeBytes(40, 'Z');
    std::string older = RecordBytes({.id = 0x11800603, .a1 = "old1"}) + RecordBytes({.id = 0x11800603, .a1 = "old2"});
    // The newer run begins right after the header and ends here. The older run begins 40 free
    // bytes further on, so start lies above end, which is what marks the log as wrapped.
    uint32_t end = 16 + static_cast<uint32_t>(newer.size());
    uint32_t start = end + static_cast<uint32_t>(freeBytes.size());
    // The marker closes the older run. Neither the Z bytes between the runs nor the bytes behind
    // the marker may turn up in the output.
    std::string file = Header(start, end) + newer + freeBytes + older + kMarker + "tail garbage";
    WriteFile(kLog, file, 0600);
    ASSERT_EQ(0, ORVALogFileExport(kLog, kOut, "enu"));
    EXPECT_EQ((std::vector<std::string>{"old1", "old2", "new1", "new2"}), Sentences(ReadFile(kOut)));
    EXPECT_EQ(file, ReadFile(kLog));  // nothing cut
}

TEST_F(LogExport, MissingKeyLogsOnceAndTheRestIsExported)
{
    std::string area = RecordBytes({.id = 0x11800603, .a1 = "before"}) +
                       RecordBytes({.id = 0x11800699, .a1 = "p", .a2 = "q", .prog = "svc"}) +
                       RecordBytes({.id = 0x11800603, .a1 = "after"});
    WriteFile(kLog, Header(16, 16 + static_cast<uint32_t>(area.size())) + area, 0600);
    size_t m = SyslogMark();
    ASSERT_EQ(0, ORVALogFileExport(kLog, kOut, "enu"));
    EXPECT_EQ((std::vector<std::string>{"before", "after"}), Sentences(ReadFile(kOut)));
    EXPECT_TRUE(SyslogHas(m, "Can not get the log szEvent id = 11800699, szLang = enu, szArg1 = [p], szArg2 = [q], "
                             "szArg3 = [], szArg4 = [], szSource = svc"));
    // The mention of once is checked by counting: rfind with position 0 tests for a prefix, and
    // each line that has it adds 1.
    int n = 0;
    for (const std::string &t : SyslogTextsSince(m)) {
        n += t.rfind("Can not get the log", 0) == 0;
    }
    EXPECT_EQ(1, n);
}

TEST_F(LogExport, LengthOfOneMidLogEndsTheWalkAndCutsTheEnd)
{
    std::string first = RecordBytes({.id = 0x11800603, .a1 = "kept"});
    std::string bad = RecordBytes({.id = 0x11800603, .a1 = "damaged"});
    // The first two bytes of a record hold its length, high byte first, so 0 and 1 make a length
    // of 1.
    bad[0] = '\0';
    bad[1] = '\1';
    std::string area = first + bad + RecordBytes({.id = 0x11800603, .a1 = "lost"});
    WriteFile(kLog, Header(16, 16 + static_cast<uint32_t>(area.size())) + area, 0600);
    size_t m = SyslogMark();
    ASSERT_EQ(0, ORVALogFileExport(kLog, kOut, "enu"));
    // The third record is intact, but the walk finds a record through the length of the one before
    // it, so nothing after the damaged length can be reached.
    EXPECT_EQ((std::vector<std::string>{"kept"}), Sentences(ReadFile(kOut)));
    EXPECT_TRUE(SyslogHas(m, "Log format error line<digits>"));
    std::string after = ReadFile(kLog);
    EXPECT_EQ(16u, GetBe32(after, 8));
    // The end offset is pulled back to just after the first record, which drops the damaged one
    // and the one behind it from the log.
    EXPECT_EQ(16u + first.size(), GetBe32(after, 12));
}

TEST_F(LogExport, RecordRunningPastTheEndIsCutOff)
{
    std::string r1 = RecordBytes({.id = 0x11800603, .a1 = "whole"});
    std::string r2 = RecordBytes({.id = 0x11800603, .a1 = "beyond the end"});
    // The end falls 10 bytes into the second record. Its bytes are all in the file, but the
    // header's end decides what belongs to the log.
    uint32_t end = 16 + static_cast<uint32_t>(r1.size()) + 10;
    WriteFile(kLog, Header(16, end) + r1 + r2, 0600);
    ASSERT_EQ(0, ORVALogFileExport(kLog, kOut, "enu"));
    EXPECT_EQ((std::vector<std::string>{"whole"}), Sentences(ReadFile(kOut)));
    // The end moves back to the last whole record, so the header no longer points into the middle
    // of one.
    EXPECT_EQ(16u + r1.size(), GetBe32(ReadFile(kLog), 12));
}

TEST_F(LogExport, FailedOutputWriteFailsTheExport)
{
    std::string area = RecordBytes({.id = 0x11800603, .a1 = "x"});
    WriteFile(kLog, Header(16, 16 + static_cast<uint32_t>(area.size())) + area, 0600);
    // The log itself can be read here; the flush of the output is what fails, and that error has
    // to reach the return value.
    FaultAdd(FK_OP_FLUSH, kOut, 1);
    EXPECT_EQ(-1, ORVALogFileExport(kLog, kOut, "enu"));
    FaultClearAll();
}

TEST_F(LogExport, WrappedLogEndingAt16IsExportedToTheMarkerAndUnwrapped)
{
    std::string older = RecordBytes({.id = 0x11800603, .a1 = "o1"}) + RecordBytes({.id = 0x11800603, .a1 = "o2"});
    std::string front(60, 'F');
    // Start is 16 + 60 = 76 while the end is 16, so the log counts as wrapped although its newer
    // run is empty.
    uint32_t start = 16 + static_cast<uint32_t>(front.size());
    WriteFile(kLog, Header(start, 16) + front + older + kMarker, 0600);
    ASSERT_EQ(0, ORVALogFileExport(kLog, kOut, "enu"));
    EXPECT_EQ((std::vector<std::string>{"o1", "o2"}), Sentences(ReadFile(kOut)));
    std::string after = ReadFile(kLog);
    EXPECT_EQ(start, GetBe32(after, 8));
    // The end now stands where the marker was, above the start that stays at 76. The log thereby
    // reads as a single run, and the front bytes remain outside it.
    EXPECT_EQ(start + older.size(), GetBe32(after, 12));
}

// No record before the wrap marker and none after the header: nothing was
// cut short, so the log stays as it was and exports alike the next time.
TEST_F(LogExport, WrappedLogWithoutRecordsIsLeftAsItIs)
{
    const uint32_t start = 16 + 40;
    // The marker sits right at the start offset 56, so both runs are empty.
    const std::string log = Header(start, 16) + std::string(40, 'F') + kMarker;
    WriteFile(kLog, log, 0600);
    // The second round would show a header altered by the first.
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(0, ORVALogFileExport(kLog, kOut, "enu")) << i;
        EXPECT_EQ("", ReadFile(kOut)) << i;
        EXPECT_EQ(log, ReadFile(kLog)) << i;
    }
}

TEST_F(LogExport, HeaderOnlyAndMissingLogFail)
{
    WriteFile(kLog, Header(16, 16), 0600);
    // An unwrapped log without records fails, whereas the wrapped one without records above
    // returns 0.
    EXPECT_EQ(-1, ORVALogFileExport(kLog, kOut, "enu"));
    EXPECT_EQ("", ReadFile(kOut));

    size_t m = SyslogMark();
    EXPECT_EQ(-1, ORVALogFileExport("/var/log/none.log", "/tmp/other.txt", "enu"));
    bool fDebug = false;
    for (const SyslogLine &l : SyslogSince(m)) {
        if (l.text == "Orvatech log file /var/log/none.log not exist") {
            // The low three bits of a syslog priority are the severity; the facility sits above
            // them and is masked off.
            fDebug = (l.priority & 7) == LOG_DEBUG;
        }
    }
    EXPECT_TRUE(fDebug);
    // The log is looked for before the output is made, so a missing log leaves no empty file
    // behind.
    EXPECT_FALSE(FileExists("/tmp/other.txt"));
}

TEST_F(LogExport, EarlierLongerOutputKeepsOnlyTheNewLines)
{
    std::string area = RecordBytes({.id = 0x11800603, .a1 = "only"});
    WriteFile(kLog, Header(16, 16 + static_cast<uint32_t>(area.size())) + area, 0600);
    // Over 5000 bytes, far longer than the one new line. Writing over it without truncating would
    // leave the old tail behind.
    WriteFile(kOut, std::string(5000, 'S') + "\nstale line\n", 0644);
    ASSERT_EQ(0, ORVALogFileExport(kLog, kOut, "enu"));
    EXPECT_EQ(Line(1, "Information", "only"), ReadFile(kOut));
}

TEST_F(LogExport, OutputThroughASymbolicLinkIsRefused)
{
    std::string area = RecordBytes({.id = 0x11800603, .a1 = "x"});
    WriteFile(kLog, Header(16, 16 + static_cast<uint32_t>(area.size())) + area, 0600);
    WriteFile("/etc/victim", "keep\n", 0644);
    ASSERT_EQ(0, symlink("/etc/victim", kOut));
    EXPECT_EQ(-1, ORVALogFileExport(kLog, kOut, "enu"));
    // The export has to refuse before it truncates or writes anything, or the link's target would
    // lose its text.
    EXPECT_EQ("keep\n", ReadFile("/etc/victim"));
}

// The output named in a folder every account may write (not sticky, so the
// kernel's protected_regular and protected_fifos do not apply): what he put
// there gets nothing of the root-only log, a FIFO of his holds neither the
// export nor the log's lock, and the name stays his.
TEST_F(LogExport, OutputPlantedByAnotherAccountIsRefused)
{
    // More text than a pipe holds: a FIFO read by no one would stop the walk.
    std::string area;
    // 40 records of more than 3000 bytes each give over 120000 bytes of text, against the 65536
    // that a Linux pipe holds by default.
    for (int i = 0; i < 40; i++) {
        area += RecordBytes({.id = kSentenceId, .a1 = "secret-" + std::string(3000, 's')});
    }
    WriteFile(kLog, Header(16, 16 + static_cast<uint32_t>(area.size())) + area, 0600);
    ASSERT_EQ(0, mkdir("/tmp/pub", 0777));
    // mkdir's mode is reduced by the umask, for example to 0755 under 022; chmod is not.
    ASSERT_EQ(0, chmod("/tmp/pub", 0777));
    const std::string out = "/tmp/pub/export.txt";
    for (Plant plant : {Plant::kForeignFile, Plant::kFifo, Plant::kHardLink, Plant::kLink}) {
        SCOPED_TRACE(PlantName(plant));
        Planted planted(out, plant);
        int ret = 0;
        // The time limit turns an export that hangs on the FIFO into a failed assertion instead of
        // a stuck test run.
        ASSERT_TRUE(ReturnsWithin(
            10, [&] { return ORVALogFileExport(kLog, out.c_str(), "enu"); }, &ret));
        EXPECT_EQ(-1, ret);
        EXPECT_TRUE(planted.Kept());
        // In this process too: the refusal gives the log's lock back.
        EXPECT_EQ(-1, ORVALogFileExport(kLog, out.c_str(), "enu"));
        EXPECT_TRUE(planted.Kept());
        const int fd = open(kLog, O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        // flock conflicts between separate opens even within one process, so this attempt fails if
        // the refused export left its own descriptor locked.
        EXPECT_EQ(0, flock(fd, LOCK_EX | LOCK_NB));
        // Closing drops the probe's lock, which would otherwise stand in the way of the next
        // export.
        close(fd);
    }
    // A missing name and root's own file, as ever.
    unlink(out.c_str());
    ASSERT_EQ(0, ORVALogFileExport(kLog, out.c_str(), "enu"));
    EXPECT_EQ(0600u, FileMode(out));
    const std::string whole = ReadFile(out);
    EXPECT_EQ(40u, Sentences(whole).size());
    // An existing file is filled with the new text but keeps its mode: 0640 stays, where a newly
    // made file gets 0600.
    WriteFile(out, "old\n", 0640);
    ASSERT_EQ(0, ORVALogFileExport(kLog, out.c_str(), "enu"));
    EXPECT_EQ(whole, ReadFile(out));
    EXPECT_EQ(0640u, FileMode(out));
}

TEST_F(LogExport, Get1ExportsTheClassLogInTheLanguageAskedFor)
{
    std::string area = RecordBytes({.id = 0x11800602, .a1 = "V1", .a2 = "md0"});
    // The path that class 1 uses when no settings file names another.
    WriteFile("/var/log/orvasys.log", Header(16, 16 + static_cast<uint32_t>(area.size())) + area, 0600);
    // A sentence cached in German first must not leak into the English export.
    char *szDe = ORVALogEventText(0x11800602, "deu", "V1", "md0", "", "");
    ASSERT_NE(nullptr, szDe);
    EXPECT_STREQ("Volume V1 auf md0 angelegt", szDe);
    // The returned text belongs to the caller, who has to free it.
    free(szDe);
    // Without a language the export uses English here, even though the German sentence was looked
    // up just before.
    ASSERT_EQ(0, ORVALogGet1(1, kOut, nullptr));
    EXPECT_EQ(Line(1, "Information", "Volume V1 created on md0"), ReadFile(kOut));
    EXPECT_EQ(-1, ORVALogGet1(2, kOut, "deu"));  // class 2 has no file of its own here
    ASSERT_EQ(0, ORVALogGet1(1, kOut, "deu"));
    // The language applies to the level name as well: Info here, Information in English.
    EXPECT_EQ("1\tInfo\t" + std::string(kTimeText) + "\tprog\talice\tVolume V1 auf md0 angelegt\n", ReadFile(kOut));
}

TEST_F(LogExport, IdsMapToKeyAndSection)
{
    // An id written as eight hex digits is the key, and the id with its low digits zeroed names
    // the section: 0x11800699 is looked up in 11800000. The ids 0 and 0xFFFFFFFF try both ends of
    // the range.
    struct Case {
        uint32_t id;
        const char *szText;
    } cases[] = {{0x12A00003, "b then a"}, {0, "Event zero"}, {0xFFFFFFFF, "All bits"}};
    for (const Case &c : cases) {
        char *sz = ORVALogEventText(c.id, "enu", "a", "b", "", "");
        ASSERT_NE(nullptr, sz) << std::hex << c.id;
        EXPECT_STREQ(c.szText, sz);
        free(sz);
    }
}

TEST_F(LogExport, KeyUnderAnotherSectionNeverAnswersItsEvent)
{
    // The section line of 11700000 is lost: its sentence now stands in the
    // level names' section, which the second record loads.
    WriteFile("/usr/orva/orvasdk/texts/enu/events",
              "[11000000]\n"
              "11000002=Warning\n"
              "11700001=Stray @1\n");
    // The first record's text would have to come from section 11700000, which the file lacks, so
    // it is left out. The second has key 11000002, which gives its sentence and, as the name of
    // level 2, also its level.
    std::string area = RecordBytes({.id = 0x11700001, .a1 = "x"}) + RecordBytes({.id = 0x11000002, .level = 2});
    WriteFile(kLog, Header(16, 16 + static_cast<uint32_t>(area.size())) + area, 0600);
    // In the second round section 11000000 has already been read, so a lookup by key alone would
    // find the stray sentence for the first record.
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(i);
        ASSERT_EQ(0, ORVALogFileExport(kLog, kOut, "enu"));
        EXPECT_EQ(Line(2, "Warning", "Warning"), ReadFile(kOut));
    }
    // The stray key stays hidden from a direct lookup too, after the exports have loaded its
    // section.
    EXPECT_EQ(nullptr, ORVALogEventText(0x11700001, "enu", "x", "", "", ""));
}

TEST_F(LogExport, PlaceholdersAreFilledInOnePass)
{
    struct Case {
        uint32_t id;
        const char *a1, *a2;
        const char *szText;
    } cases[] = {
        {0x12A00003, "x", "y", "y then x"},     // "@2 then @1"
        {0x12A00005, "", "b", "@1 and b"},      // empty argument keeps its placeholder
        {0x12A00004, "x", "", "x and @1"},      // only the first occurrence
        {0x12A00005, "x@2", "y", "x@2 and y"},  // a placeholder brought by an argument stays
    };
    // The last case shows why one pass matters. In "@1 and @2" with x@2 and y, filling @1 first
    // and then searching again for @2 would hit the inserted one and give "xy and @2".
    for (const Case &c : cases) {
        char *sz = ORVALogEventText(c.id, "enu", c.a1, c.a2, "", "");
        ASSERT_NE(nullptr, sz);
        EXPECT_STREQ(c.szText, sz) << c.a1 << "|" << c.a2;
        free(sz);
    }
}

TEST_F(LogExport, MissLookedUpTwiceLogsOnce)
{
    size_t m0 = SyslogMark();
    // Here the whole section is absent, and the message names the section and the file. Below, the
    // section exists and only the key is missing, which gets a different message.
    EXPECT_EQ(nullptr, ORVALogEventText(0x13000001, "enu", "", "", "", ""));
    EXPECT_TRUE(SyslogHas(m0, "section 13000000 not found in /usr/orva/orvasdk/texts/enu/events"));
    size_t m = SyslogMark();
    EXPECT_EQ(nullptr, ORVALogEventText(0x11800699, "enu", "", "", "", ""));
    EXPECT_EQ(nullptr, ORVALogEventText(0x11800699, "enu", "", "", "", ""));
    int n = 0;
    for (const std::string &t : SyslogTextsSince(m)) {
        // Compares the whole text and adds 1 for a match, so two failed lookups that both logged
        // would give 2.
        n += t == "event 11800699 not found in 11800000";
    }
    EXPECT_EQ(1, n);
}

TEST_F(LogExport, LevelNames)
{
    // This file names level 1 alone, so level 7 in French has to fall back to Unknown.
    WriteFile("/usr/orva/orvasdk/texts/fra/events", "[11000000]\n11000001=Info\n");
    struct Case {
        int level;
        const char *szLang;
        const char *szName;
    } cases[] = {
        {1, "enu", "Information"}, {2, "enu", "Warning"}, {3, "enu", "Error"}, {7, "enu", "Other"},
        {7, "fra", "Unknown"},    {1, "xyz", "Unknown"},
        {2, "deu", "Warnungen1"},  // 13 bytes cut to 11 would split a character: 10
    };
    for (const Case &c : cases) {
        // The name is not freed, unlike the text that ORVALogEventText returns.
        EXPECT_STREQ(c.szName, ORVALogLevelName(c.level, c.szLang)) << c.level << " " << c.szLang;
    }
}

TEST_F(LogExport, LanguageCodesOutsideTheTextsFolderGiveNoText)
{
    // "../x" would name this file.
    WriteFile("/usr/orva/orvasdk/x/events", "[11800000]\n11800603=escaped @1\n");
    std::string longCode(97, 'a');
    // The 97-letter folder also has a usable events file, so the length of the code is what rules
    // it out.
    WriteFile("/usr/orva/orvasdk/texts/" + longCode + "/events", "[11800000]\n11800603=long @1\n");
    for (const std::string &lang : {std::string("../x"), longCode, std::string("")}) {
        EXPECT_EQ(nullptr, ORVALogEventText(0x11800603, lang.c_str(), "a", "", "", "")) << lang;
        EXPECT_STREQ("Unknown", ORVALogLevelName(1, lang.c_str())) << lang;
    }
    // A valid language still works after the refused ones.
    char *sz = ORVALogEventText(0x11800603, "enu", "fine", "", "", "");
    ASSERT_NE(nullptr, sz);
    EXPECT_STREQ("fine", sz);
    free(sz);
}

TEST_F(LogExport, FilePathOfClasses)
{
    char sz[64];
    for (int c : {0, 4, 9}) {
        // Cleared for each class, so the code read afterwards was set by this very call.
        OLIBCErrSet(0);
        EXPECT_EQ(-1, ORVALogFilePathGet(c, sz, sizeof(sz))) << c;
        EXPECT_EQ(0x0D00u, OLIBCErrGet()) << c;
    }
    EXPECT_EQ(-1, ORVALogFilePathGet(1, nullptr, 10));
    EXPECT_EQ(0x0D00u, OLIBCErrGet());

    EXPECT_EQ(0, ORVALogFilePathGet(3, sz, sizeof(sz)));
    EXPECT_STREQ("/var/log/orvaconn.log", sz);
    // "/var/log/" has 9 characters, so these paths are 31 and 32 characters long, one on either
    // side of the limit.
    std::string p31 = "/var/log/" + std::string(22, 'a');
    std::string p32 = "/var/log/" + std::string(23, 'b');
    WriteFile("/etc/orvalog.conf", "syslogfile\t=\t\"" + p31 + "\"\nconnlogfile\t=\t\"" + p32 + "\"\n", 0600);
    EXPECT_EQ(0, ORVALogFilePathGet(1, sz, sizeof(sz)));
    EXPECT_EQ(p31, sz);
    EXPECT_EQ(0, ORVALogFilePathGet(3, sz, sizeof(sz)));
    // The path of 32 characters is not cut short; the class falls back to its default path.
    EXPECT_STREQ("/var/log/orvaconn.log", sz);
    // Ten bytes hold the 9 characters of "/var/log/" and the terminating zero. A path that does
    // not fit is cut, and the call still returns 0.
    EXPECT_EQ(0, ORVALogFilePathGet(5, sz, 10));
    EXPECT_STREQ("/var/log/", sz);
}

TEST_F(LogExport, ConfCreateWritesTheFourteenLines)
{
    // This mask would strip the write bit and turn 0600 into 0400, so the mode checked below shows
    // that it has no effect on the file.
    mode_t old = umask(0222);
    ASSERT_EQ(0, ORVALogConfCreate());
    // umask returns the mask it replaces, so this restores the earlier one and shows in the same
    // step whether ORVALogConfCreate left the mask as it found it.
    mode_t now = umask(old);
    EXPECT_EQ(0222u, now);
    // Seven pairs, each a path followed by its size limit, with a tab on both sides of the equals
    // sign and the value in quotes.
    EXPECT_EQ("syslogfile\t=\t\"/var/log/orvasys.log\"\n"
              "syslogfilesize_MAX\t=\t\"65536\"\n"
              "manlogfile\t=\t\"/var/log/orvaman1.log\"\n"
              "manlogfilesize_MAX\t=\t\"65536\"\n"
              "connlogfile\t=\t\"/var/log/orvaconn.log\"\n"
              "connlogfilesize_MAX\t=\t\"65536\"\n"
              "bkplogfile\t=\t\"/var/log/orvabackup.log\"\n"
              "bkplogfilesize_MAX\t=\t\"65536\"\n"
              "copylogfile\t=\t\"/var/log/orvacopy.log\"\n"
              "copylogfilesize_MAX\t=\t\"65536\"\n"
              "netbkplogfile\t=\t\"/var/log/orvanetbkp.log\"\n"
              "netbkplogfilesize_MAX\t=\t\"65536\"\n"
              "surlogfile\t=\t\"/var/log/orvasur.log\"\n"
              "surlogfilesize_MAX\t=\t\"65536\"\n",
              ReadFile("/etc/orvalog.conf"));
    EXPECT_EQ(0600u, FileMode("/etc/orvalog.conf"));
    char sz[32];
    // Class 8 gives the path that the file just written lists under surlogfile.
    EXPECT_EQ(0, ORVALogFilePathGet(8, sz, sizeof(sz)));
    EXPECT_STREQ("/var/log/orvasur.log", sz);
}

}  // namespace
