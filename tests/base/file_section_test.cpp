/*
 * Checks the calls that list, read, rewrite, append and remove "[name]" sections in settings
 * files. Most tests plant a whole file with WriteFile, make one call and compare the entire text
 * with ReadFile, so lines the call should leave alone are checked along with those it changes. A
 * return value alone often does not tell the cases apart, so the tests also read the code left in
 * OLIBCErrGet. That code outlasts the call that set it, which is why OLIBCErrSet(0) stands before
 * many of the failing calls. Tables passed to the writers come from one helper, and each test
 * frees its own.
 */
#include <errno.h>
#include <string.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "orva/base.h"
#include "sandbox/harness.h"
#include "sandbox/planted_harness.h"

using namespace orvatest;

namespace {

const char kFile[] = "/etc/sections.conf";
const char kAB[] = "[a]\nx=1\n[b]\ny=2\n";

// The table pointer goes to the setter by address, which lets a set replace it, so the value
// returned is the one left after the last pair. The caller owns the table and frees it with
// OLIBCSzHashFree.
OLIBSZHASH *Hash(std::initializer_list<std::pair<const char *, const char *>> pairs)
{
    OLIBSZHASH *psh = OLIBCSzHashAlloc(512);
    for (const auto &p : pairs) {
        OLIBCSzHashSetValue(&psh, p.first, p.second);
    }
    return psh;
}

}  // namespace

TEST(FileSectionLine, HeaderAndMatch)
{
    struct Case {
        const char *szLine;
        int fHeader;
        int fMatchA;
    } const cases[] = {
        {"[a]\n", 1, 1}, {"[a]  \t\r\n", 1, 1}, {"[ a]\n", 1, 0}, {"[a] x\n", 0, 0},
        {"[ab]\n", 1, 0}, {"[]\n", 1, 0},       {"[a\n", 0, 0},   {" [a]\n", 0, 0},
        {"[", 0, 0},     {"]", 0, 0},
    };
    // Blanks after the closing bracket are allowed, but text there or a blank before the opening
    // one means no header. The name is compared whole and untrimmed: "[ a]" and "[ab]" are
    // headers, yet neither matches "a".
    for (const Case &c : cases) {
        EXPECT_EQ(OLIBCFileIsSectionLine(c.szLine, strlen(c.szLine)), c.fHeader) << c.szLine;
        EXPECT_EQ(OLIBCFileMatchSection(c.szLine, strlen(c.szLine), "a"), c.fMatchA) << c.szLine;
    }
    EXPECT_EQ(OLIBCFileIsSectionLine(nullptr, 3), 0);
    OLIBCErrSet(0);
    // A null name is an error, -1 with a code, and not a plain "no match"; a null line above is
    // simply no header.
    EXPECT_EQ(OLIBCFileMatchSection("[a]", 3, nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
}

TEST(FileEnumSection, NamesInFileOrder)
{
    WriteFile(kFile, std::string("[a]\nx=1\n  [skip]\n[b c]  \n[a]\n[") + std::string(1100, 'l') + "]\n[last]");
    OLIBSZLIST *psl = OLIBCSzListAlloc(0);
    OLIBCSzListPush(&psl, "before");
    // The names are added behind what the list already holds: "before" plus four names makes 5.
    // The repeated "a" is kept, the indented "[skip]" and the 1100-letter name are left out, and
    // "[last]" counts although no newline follows it.
    EXPECT_EQ(OLIBCFileEnumSection(kFile, &psl), 5);
    ASSERT_EQ(psl->nItem, 5);
    EXPECT_STREQ(psl->item[1], "a");
    EXPECT_STREQ(psl->item[2], "b c");
    EXPECT_STREQ(psl->item[3], "a");
    EXPECT_STREQ(psl->item[4], "last");
    OLIBCErrSet(0);
    EXPECT_EQ(OLIBCFileEnumSection("/etc/none", &psl), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0900u);
    OLIBCSzListFree(psl);
}

TEST(FileSetSection, ReplacesEverySectionOfTheName)
{
    WriteFile(kFile, kAB, 0640, 2, 3);
    OLIBSZHASH *psh = Hash({{"z", "3"}});
    EXPECT_EQ(OLIBCFileSetSection(kFile, "a", nullptr, psh, nullptr), 1);
    EXPECT_EQ(ReadFile(kFile), "[a]\nz=3\n[b]\ny=2\n");
    // The rewrite has to keep the mode the file was planted with.
    EXPECT_EQ(FileMode(kFile), 0640u);
    // A section that is not there gives 0, not -1; the code 0x2000 tells why, and the file stays
    // as it was.
    EXPECT_EQ(OLIBCFileSetSection(kFile, "c", nullptr, psh, nullptr), 0);
    EXPECT_EQ(OLIBCErrGet(), 0x2000u);
    EXPECT_EQ(ReadFile(kFile), "[a]\nz=3\n[b]\ny=2\n");

    // Comments stay after the new keys; a later section of the name is
    // written again; a renamed section takes the new header.
    WriteFile(kFile, "[j]\n\tk=1\n# note\n[o]\nq=1\n[j]\n\tk=2\n");
    // The format is applied to each pair, key first and value second, and brings its own newline.
    // A null format, as in the calls above, writes "key=value" lines.
    EXPECT_EQ(OLIBCFileSetSection(kFile, "j", "J", psh, "\t%s=\"%s\"\n"), 1);
    EXPECT_EQ(ReadFile(kFile), "[J]\n\tz=\"3\"\n# note\n[o]\nq=1\n[J]\n\tz=\"3\"\n");
    OLIBCErrSet(0);
    EXPECT_EQ(OLIBCFileSetSection(kFile, "o", nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    // This format has two "%s" but no "=" between them, and is refused like "%s:%s\n" in the
    // FileSzHash2File test.
    EXPECT_EQ(OLIBCFileSetSection(kFile, "o", nullptr, psh, "%s %s\n"), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_EQ(OLIBCFileSetSection("/etc/none", "o", nullptr, psh, nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0900u);
    OLIBCSzHashFree(psh);
}

TEST(FileSetSection, RefusesLineBreaks)
{
    WriteFile(kFile, kAB);
    // Written as it stands, this value would put "[admin]" on a line of its own, where it would
    // read as a new section header.
    OLIBSZHASH *psh = Hash({{"z", "3\n[admin]"}});
    EXPECT_EQ(OLIBCFileSetSection(kFile, "a", nullptr, psh, nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    OLIBCSzHashFree(psh);
    psh = Hash({{"z", "3"}});
    // The same rule holds for names: "a]\n[b" between brackets would become the two headers "[a]"
    // and "[b]".
    EXPECT_EQ(OLIBCFileSetSection(kFile, "a", "a]\n[b", psh, nullptr), -1);
    EXPECT_EQ(OLIBCFileAddSection(kFile, "c]\n[d", psh, nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    // After three refusals the file is still byte for byte what was planted, so the check comes
    // before any change to it.
    EXPECT_EQ(ReadFile(kFile), kAB);
    OLIBCSzHashFree(psh);
}

TEST(FileRemoveSection, KeepsItsComments)
{
    WriteFile(kFile, "[top]\nt=1\n[a]\nx=1\n;kept\n[not a header\n[b]\ny=2\n");
    // Only the header and "x=1" go. The comment line stays in its place, which now puts it under
    // "[top]".
    EXPECT_EQ(OLIBCFileRemoveSection(kFile, "a"), 1);
    // The section ends where the reader's does: the stray '[' line stays.
    EXPECT_EQ(ReadFile(kFile), "[top]\nt=1\n;kept\n[not a header\n[b]\ny=2\n");
    EXPECT_EQ(OLIBCFileRemoveSection(kFile, "a"), 0);
    EXPECT_EQ(OLIBCErrGet(), 0x2000u);
}

// A line that starts with "[" but is no header ends the section, for the
// writers as for the reader: that line and every line after it stand as
// they were, whether a value is set, the section set whole or removed.
TEST(FileSetSection, SectionEndsAtAnyBracketLine)
{
    struct Case {
        const char *szSection;
        const char *szKey;   // the section's one key, "1" before
        const char *szTail;  // from the line that ends the section on
    } const cases[] = {
        {"a", "x", "[b] # user homes\nz=3\n[c]\nw=4\n"},
        {"global", "workgroup", "[homes] ; user homes\n\tbrowseable = no\n\tpath = /home\n"},
        {"a", "x", "[b] ; homes\nz=3\n"},
        {"a", "x", "[b\nz=3\n"},
        {"a", "x", "[b]\nz=3\n"},  // a plain header, as ever
    };
    using Op = std::function<int(const Case &)>;
    // The calls report success differently, 0 for setting a value and 1 for the other two, so each
    // entry turns its result into a bool that the loop can test alike. Both setters write
    // "key=value" lines, which lets them share one expected text.
    const std::vector<std::pair<const char *, Op>> ops = {
        {"SetSectionValue",
         [](const Case &c) { return OLIBCFileSetSectionValue(kFile, c.szSection, c.szKey, "5", "%s=%s\n") == 0; }},
        {"SetSection",
         [](const Case &c) {
             OLIBSZHASH *psh = Hash({{c.szKey, "5"}});
             const int ret = OLIBCFileSetSection(kFile, c.szSection, nullptr, psh, nullptr);
             OLIBCSzHashFree(psh);
             return ret == 1;
         }},
        {"RemoveSection", [](const Case &c) { return OLIBCFileRemoveSection(kFile, c.szSection) == 1; }},
    };
    for (const Case &c : cases) {
        for (const auto &[szOp, op] : ops) {
            SCOPED_TRACE(std::string(szOp) + " on " + c.szTail);
            const std::string head = std::string("[") + c.szSection + "]\n";
            WriteFile(kFile, head + c.szKey + "=1\n" + c.szTail);
            EXPECT_TRUE(op(c));
            const bool fRemoved = std::string(szOp) == "RemoveSection";
            // For the tail "[b\nz=3\n" the setters must leave "[a]\nx=5\n[b\nz=3\n", and the
            // removal just "[b\nz=3\n". A call that read past the bracket line would lose or move
            // "z=3".
            EXPECT_EQ(ReadFile(kFile), (fRemoved ? "" : head + c.szKey + "=5\n") + c.szTail);
            if (!fRemoved) {
                char sz[16] = "";
                EXPECT_EQ(OLIBCFileGetSectionValue(kFile, c.szSection, c.szKey, sz, sizeof(sz)), 0);
                EXPECT_STREQ(sz, "5");
            }
        }
    }
}

TEST(FileAddSection, AppendsAtTheEnd)
{
    OLIBSZHASH *psh = Hash({{"k", "v"}});
    WriteFile(kFile, "");
    // The appended text begins with a newline even in an empty file. Below, that same newline ends
    // the unfinished line "x=1", so the header still starts a line of its own.
    EXPECT_EQ(OLIBCFileAddSection(kFile, "c", psh, nullptr), 1);
    EXPECT_EQ(ReadFile(kFile), "\n[c]\nk=v\n");
    WriteFile(kFile, "[a]\nx=1");
    EXPECT_EQ(OLIBCFileAddSection(kFile, "c", psh, "\t%s=\"%s\"\n"), 1);
    EXPECT_EQ(ReadFile(kFile), "[a]\nx=1\n[c]\n\tk=\"v\"\n");
    // A name already in the file is not added twice: the call returns 0 and writes nothing.
    EXPECT_EQ(OLIBCFileAddSection(kFile, "a", psh, nullptr), 0);
    EXPECT_EQ(ReadFile(kFile), "[a]\nx=1\n[c]\n\tk=\"v\"\n");
    // Under this mask a file created with 0666 would come out as 0600; the 0644 expected below
    // shows that the mode of a new file does not hang on the caller's mask. The mask belongs to
    // the whole process, so it is put back before the checks.
    mode_t old = umask(077);
    EXPECT_EQ(OLIBCFileAddSection("/etc/new.conf", "n", psh, nullptr), 1);
    umask(old);
    EXPECT_EQ(ReadFile("/etc/new.conf"), "\n[n]\nk=v\n");
    EXPECT_EQ(FileMode("/etc/new.conf"), 0644u);
    OLIBCSzHashFree(psh);
}

TEST(FileAddSection, FailedFlushSyncOrCloseTakesTheSectionBack)
{
    OLIBSZHASH *psh = Hash({{"k", "v"}});
    struct Fault {
        FkOp op;
        int err;
        uint32_t code;
    } const faults[] = {{FK_OP_FLUSH, EIO, 0x0B00}, {FK_OP_FSYNC, EIO, 0x0B00}, {FK_OP_CLOSE, EIO, 0x0B00},
                        {FK_OP_FLUSH, ENOSPC, 0x2900}, {FK_OP_RENAME, EIO, 0x2800}};
    // The code depends on the errno as well as on the step: a flush that fails with EIO gives
    // 0x0B00, with ENOSPC 0x2900, and a failed rename has 0x2800 to itself.
    for (const Fault &f : faults) {
        WriteFile(kFile, kAB);
        OLIBCErrSet(0);
        int id = FaultAdd(f.op, std::string(kFile) + ".*", 1, f.err);
        EXPECT_EQ(OLIBCFileAddSection(kFile, "c", psh, nullptr), -1) << f.op;
        // One hit proves that the call got as far as the faulted step; without this check, a
        // failure for some other reason would pass as well.
        EXPECT_EQ(FaultHits(id), 1u) << f.op;
        FaultClearAll();
        EXPECT_EQ(OLIBCErrGet(), f.code) << f.op;
        EXPECT_EQ(ReadFile(kFile), kAB) << f.op;
    }
    // A file made by the failed call does not stay behind.
    FaultAdd(FK_OP_FSYNC, "/etc/new.conf.*", 1, EIO);
    EXPECT_EQ(OLIBCFileAddSection("/etc/new.conf", "c", psh, nullptr), -1);
    FaultClearAll();
    EXPECT_FALSE(FileExists("/etc/new.conf"));
    OLIBCSzHashFree(psh);
}

// As for OLIBCFileAddLine: a link at the name is neither followed nor
// replaced.
TEST(FileAddSection, LinkAtTheNameIsRefused)
{
    OLIBSZHASH *psh = Hash({{"k", "v"}});
    // The dangling link matters because a plain creating open follows it and makes a file at its
    // target.
    for (Plant plant : {Plant::kLink, Plant::kDanglingLink}) {
        SCOPED_TRACE(PlantName(plant));
        Planted planted(kFile, plant);
        OLIBCErrSet(0);
        EXPECT_EQ(OLIBCFileAddSection(kFile, "c", psh, nullptr), -1);
        EXPECT_EQ(OLIBCErrGet(), 0x0900u);
        EXPECT_TRUE(planted.Untouched());
    }
    OLIBCSzHashFree(psh);
}

TEST(FileSzHash2File, WritesInSlotOrder)
{
    OLIBSZHASH *psh = Hash({{"a", "1"}, {"b", "2"}});
    char *szOut = nullptr;
    size_t cbOut = 0;
    FILE *fp = open_memstream(&szOut, &cbOut);
    EXPECT_EQ(OLIBCSzHash2File(fp, "s", psh, nullptr), 0);
    // With neither a name nor a table there is nothing to write, and that counts as success; the
    // output compared below has no trace of it.
    EXPECT_EQ(OLIBCSzHash2File(fp, nullptr, nullptr, nullptr), 0);
    OLIBCErrSet(0);
    EXPECT_EQ(OLIBCSzHash2File(fp, "s", psh, "%s:%s\n"), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    // A memory stream's buffer and size are only sure to be current after a flush or close, so the
    // stream is closed before szOut is read. The buffer is then the caller's to free.
    fclose(fp);
    // Slots of "a" and "b" in a 31-slot table: 'a'<<24 and 'b'<<24 modulo 31.
    unsigned ia = (static_cast<unsigned>('a') << 24) % 31;
    unsigned ib = (static_cast<unsigned>('b') << 24) % 31;
    // Since 2^24 leaves 16 modulo 31, 'a' (97, leaving 4) falls in slot 64 % 31 = 2 and 'b' (98,
    // leaving 5) in slot 80 % 31 = 18, so "a" is written first.
    EXPECT_EQ(std::string(szOut, cbOut), ia < ib ? "[s]\na=1\nb=2\n" : "[s]\nb=2\na=1\n");
    free(szOut);
    OLIBCSzHashFree(psh);
}

TEST(FileGetSection, FirstSectionToTheNextBracketLine)
{
    WriteFile(kFile, "x=0\n[a]\nx=1\n\"q\" = \" v \"\n#c=2\nnoeq\n=empty\n[not a header\nafter=1\n[b]\ny=2\n[a]\nz=3\n");
    OLIBSZHASH *psh = OLIBCSzHashAlloc(0);
    size_t mark = SyslogMark();
    // The three pairs are "x", "q" and "#c". "noeq" and "=empty" do not count, "x=0" stands before
    // the section, and quotes are taken off while the blanks inside them stay.
    EXPECT_EQ(OLIBCFileGetSection(kFile, "a", &psh), 3);
    EXPECT_STREQ(OLIBCSzHashGetValue(psh, "x"), "1");
    EXPECT_STREQ(OLIBCSzHashGetValue(psh, "q"), " v ");
    EXPECT_STREQ(OLIBCSzHashGetValue(psh, "#c"), "2");  // comments are pairs here
    EXPECT_EQ(OLIBCSzHashGetValue(psh, "after"), nullptr);
    EXPECT_EQ(OLIBCSzHashGetValue(psh, "z"), nullptr);
    EXPECT_TRUE(SyslogTextsSince(mark).empty());  // lines that do not split are no failure
    OLIBCSzHashReset(psh);
    OLIBCErrSet(0);
    // Reading a section that is not there is no error: 0 pairs and no code set, unlike the
    // writers, which leave 0x2000.
    EXPECT_EQ(OLIBCFileGetSection(kFile, "c", &psh), 0);
    EXPECT_EQ(OLIBCErrGet(), 0u);
    EXPECT_EQ(OLIBCFileGetSection("/etc/none", "a", &psh), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0900u);
    OLIBCSzHashFree(psh);
}

TEST(FileGetSectionValue, Cases)
{
    WriteFile(kFile, "[a]\nv=12345\n[e]\n");
    char szBuf[4];
    // Four bytes hold three characters and the terminator, so "12345" is cut to "123" and the call
    // still succeeds.
    EXPECT_EQ(OLIBCFileGetSectionValue(kFile, "a", "v", szBuf, sizeof(szBuf)), 0);
    EXPECT_STREQ(szBuf, "123");
    EXPECT_EQ(OLIBCFileGetSectionValue(kFile, "a", "w", szBuf, sizeof(szBuf)), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x2000u);
    // A section without any keys gives 0x2200, while a key missing among others gives 0x2000.
    EXPECT_EQ(OLIBCFileGetSectionValue(kFile, "e", "v", szBuf, sizeof(szBuf)), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x2200u);
    size_t mark = SyslogMark();
    EXPECT_EQ(OLIBCFileGetSectionValue(kFile, "a", "v", szBuf, 0), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_TRUE(SyslogHas(mark, "file_get_section_value:<digits> Invaild Argument (0 < cbValue)=[0]"));
    EXPECT_EQ(OLIBCFileGetSectionValue(kFile, nullptr, "v", szBuf, 4), -1);
    // The log text is matched exactly, and the null check is worded differently by call: "((void
    // *)0)" here, "NULL" in file_set_section_value.
    EXPECT_TRUE(SyslogHas(mark, "file_get_section_value:<digits> Invaild Argument (((void *)0) != szSection)=[0]"));
}

TEST(FileSetSectionValue, RewritesTheWholeSection)
{
    WriteFile(kFile, "[a]\n\tk=\"1\"\n[b]\ny=2\n");
    EXPECT_EQ(OLIBCFileSetSectionValue(kFile, "a", "k", "2", "\t%s=\"%s\"\n"), 0);
    EXPECT_EQ(ReadFile(kFile), "[a]\n\tk=\"2\"\n[b]\ny=2\n");
    // Setting a value does not create the section: a missing one is -1 with 0x2200, where
    // OLIBCFileSetSection returns 0.
    EXPECT_EQ(OLIBCFileSetSectionValue(kFile, "c", "k", "2", "%s=%s\n"), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x2200u);
    EXPECT_EQ(OLIBCFileSetSectionValue(kFile, "a", "k", "2\n[x]", "%s=%s\n"), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    size_t mark = SyslogMark();
    EXPECT_EQ(OLIBCFileSetSectionValue(kFile, "a", "k", "2", nullptr), -1);
    EXPECT_TRUE(SyslogHas(mark, "file_set_section_value:<digits> Invaild Argument (NULL != szFormat)=[0]"));
    EXPECT_EQ(ReadFile(kFile), "[a]\n\tk=\"2\"\n[b]\ny=2\n");
}

// A value ending in "\" is a value like any other in settings files (a
// path, a backup job's password): it reads back as written, and the line
// after it stays a key of its own.
TEST(FileSetSectionValue, ValueEndingInBackslashReadsBack)
{
    WriteFile(kFile, "[job]\n\tsrc=\"C:\\data\\\"\n\tpasswd=\"x\"\n[next]\n\tk=\"1\"\n");
    // The new line on disk is passwd="p\", directly above "[next]". If the backslash escaped the
    // quote or joined the lines, that header would be swallowed and the lookup of "k" below would
    // fail.
    EXPECT_EQ(OLIBCFileSetSectionValue(kFile, "job", "passwd", "p\\", "\t%s=\"%s\"\n"), 0);
    char sz[32] = "";
    EXPECT_EQ(OLIBCFileGetSectionValue(kFile, "job", "src", sz, sizeof(sz)), 0);
    EXPECT_STREQ(sz, "C:\\data\\");
    EXPECT_EQ(OLIBCFileGetSectionValue(kFile, "job", "passwd", sz, sizeof(sz)), 0);
    EXPECT_STREQ(sz, "p\\");
    EXPECT_EQ(OLIBCFileGetSectionValue(kFile, "next", "k", sz, sizeof(sz)), 0);
    EXPECT_STREQ(sz, "1");
}
