/*
 * Exercises the functions that match, read, insert, replace and remove whole lines of a text file,
 * then a set of helpers for paths, temporary files, reading a file into a list and listing a
 * directory. The editing tests write a file, make one call and compare the return value with the
 * text left behind, where 0 stands for no match and -1 for a failure. A flags argument of combined
 * bits selects how a pattern matches, which match counts and where a new line goes. Some checks
 * read the error record left by the last row of a table, so the order of those rows matters.
 */
#include <errno.h>
#include <glob.h>
#include <stdio.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "orva/base.h"
#include "sandbox/harness.h"
#include "sandbox/planted_harness.h"
#include "sandbox/rename_probe_harness.h"

using namespace orvatest;

namespace {
const char kFile[] = "/etc/lines";
}

TEST(FileLineMatch, Cases)
{
    // Bit 0x2 ties the pattern to the start of the line, 0x4 to its end, and neither bit lets it
    // match anywhere. A line that begins with '#' or ';' does not match, even when the pattern
    // itself begins with that character.
    struct Case {
        const char *szLine;
        const char *szPattern;
        int flags;
        int ret;
    } const cases[] = {
        {"admin:x:0:0\n", "admin:", 0x2, 1},
        {"xadmin:x\n", "admin:", 0x2, 0},
        {"xadmin:x\n", "admin:", 0, 1},
        {"a b c\n", "c", 0x4, 1},
        {"a b c", "c", 0x4, 1},
        {"a b c\nd", "c", 0x4, 1},     // up to the first line feed
        {"ab\n", "xab", 0x4, 0},       // shorter than the pattern
        {"ab", "xab", 0x4, 0},
        {"start end\n", "start", 0x6, 1},  // 0x2 wins over 0x4
        {"start end\n", "end", 0x6, 0},
        {"#admin:x\n", "admin", 0, 0},
        {";admin:x\n", ";admin", 0x2, 0},
        {"Grüße Admin\n", "GRÜSSE", 0x402, 1},
        {"Grüße Admin\n", "GRÜSSE", 0x2, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(OLIBCFileLineMatch(c.szLine, c.szPattern, c.flags), c.ret) << c.szLine << " / " << c.szPattern;
    }
    // One loop covers two bad calls: flags 0 goes with a null line, and flags -1 with a valid line
    // so that only the flags are at fault.
    for (int flags : {0, -1}) {
        OLIBCErrSet(0);
        EXPECT_EQ(OLIBCFileLineMatch(flags ? "a" : nullptr, "a", flags), 0);
        EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    }
}

TEST(FileGetLine, Cases)
{
    WriteFile("/etc/passwd", "root:x:0:0::/root:/bin/sh\nadmin:x:1024:100::/home:/bin/sh\n#x\nadminx:y\n");
    char szBuf[128];
    // The line has 31 characters and its line feed is not returned, so with the NUL the result is
    // 32. A buffer of 5 fails with 0x0100.
    EXPECT_EQ(OLIBCFileGetLine("/etc/passwd", "admin:", szBuf, sizeof(szBuf), 0x2), 32);
    EXPECT_STREQ(szBuf, "admin:x:1024:100::/home:/bin/sh");
    OLIBCErrSet(0);
    EXPECT_EQ(OLIBCFileGetLine("/etc/passwd", "admin:", szBuf, 5, 0x2), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0100u);
    // 0x3 joins 0x2, match at the start, with 0x1, take the last match. Both the admin and the
    // adminx lines begin with the pattern, so the later one is returned: 8 + 1 = 9.
    EXPECT_EQ(OLIBCFileGetLine("/etc/passwd", "admin", szBuf, sizeof(szBuf), 0x3), 9);
    EXPECT_STREQ(szBuf, "adminx:y");
    EXPECT_EQ(OLIBCFileGetLine("/etc/passwd", "nobody", szBuf, sizeof(szBuf), 0), 0);
    EXPECT_EQ(OLIBCErrGet(), 0x2000u);
    EXPECT_EQ(OLIBCFileGetLine("/etc/none", "a", szBuf, sizeof(szBuf), 0), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0900u);
    EXPECT_EQ(OLIBCFileGetLine("/etc/passwd", "a", szBuf, 0, 0), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
}

TEST(FileAddLine, Cases)
{
    // Bit 0x200 puts the new line after the match instead of before it, and 0x1 picks the last
    // match. In the six-line text 0x201 therefore inserts after m5, 0x1 before m5 and 0 before m2.
    // Without a pattern the same bit chooses between the end and the start of the file.
    struct Case {
        const char *szBefore;
        const char *szPattern;
        int flags;
        int ret;
        const char *szAfter;
    } const cases[] = {
        {"a\nb\n", nullptr, 0, 1, "new\na\nb\n"},
        {"a\nb\n", nullptr, 0x200, 1, "a\nb\nnew\n"},
        // Appending after a last line without its line feed ends that line first.
        {"a\nb", nullptr, 0x200, 1, "a\nb\nnew\n"},
        {"", nullptr, 0x200, 1, "new\n"},
        {"", nullptr, 0, 1, "new\n"},
        {"x1\nm2\nx3\nx4\nm5\nx6\n", "m", 0x201, 1, "x1\nm2\nx3\nx4\nm5\nnew\nx6\n"},
        {"x1\nm2\nx3\nx4\nm5\nx6\n", "m", 0, 1, "x1\nnew\nm2\nx3\nx4\nm5\nx6\n"},
        {"x1\nm2\nx3\nx4\nm5\nx6\n", "m", 0x1, 1, "x1\nm2\nx3\nx4\nnew\nm5\nx6\n"},
        {"x1\nm2", "m", 0x200, 1, "x1\nm2\nnew\n"},
        {"x1\nx2\n", "m", 0, 0, "x1\nx2\n"},
    };
    for (const Case &c : cases) {
        WriteFile(kFile, c.szBefore, 0600, 5, 6);
        EXPECT_EQ(OLIBCFileAddLine(kFile, c.szPattern, "new", c.flags), c.ret) << c.szBefore;
        EXPECT_EQ(ReadFile(kFile), c.szAfter) << c.szBefore;
        EXPECT_EQ(FileMode(kFile), 0600u);
    }
    // This reads the record left by the last row, the one without a match.
    EXPECT_EQ(OLIBCErrGet(), 0x2000u);
}

TEST(FileAddLine, MissingFileIsCreatedWhateverThePattern)
{
    mode_t old = umask(077);
    // The pattern matches nothing, but a file that does not exist is created with the line all the
    // same. The strict umask shows that the mode of 0644 does not depend on it.
    EXPECT_EQ(OLIBCFileAddLine(kFile, "nomatch", "first", 0), 1);
    umask(old);
    EXPECT_EQ(ReadFile(kFile), "first\n");
    EXPECT_EQ(FileMode(kFile), 0644u);
    OLIBCErrSet(0);
    EXPECT_EQ(OLIBCFileAddLine("/etc", nullptr, "x", 0x200), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0900u);
    EXPECT_EQ(OLIBCFileAddLine(kFile, nullptr, nullptr, 0), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
}

TEST(FileAddLine, FailedAppendLeavesNoHalfLine)
{
    // Each row breaks a different step of replacing the file: flushing the new text, syncing it to
    // disk, and renaming it over the target. The first two give 0x2900, the rename 0x2800.
    const struct {
        FkOp op;
        int err;
        uint32_t code;
    } faults[] = {{FK_OP_FLUSH, ENOSPC, 0x2900}, {FK_OP_FSYNC, ENOSPC, 0x2900}, {FK_OP_RENAME, EIO, 0x2800}};
    for (const auto &f : faults) {
        // The last line has no line feed, so even the line end that an append adds first would
        // show up if it reached the file.
        WriteFile(kFile, "a\nb", 0640, 12, 34);
        OLIBCErrSet(0);
        int id = FaultAdd(f.op, std::string(kFile) + ".*", 1, f.err);
        EXPECT_EQ(OLIBCFileAddLine(kFile, nullptr, "new", 0x200), -1) << f.op;
        EXPECT_EQ(FaultHits(id), 1u) << f.op;
        FaultClearAll();
        EXPECT_EQ(OLIBCErrGet(), f.code) << f.op;
        EXPECT_EQ(ReadFile(kFile), "a\nb") << f.op;
        // The glob uses the same name pattern as the fault, so it would find the temporary file if
        // a failed call left it behind.
        glob_t g;
        EXPECT_EQ(glob((std::string(kFile) + ".*").c_str(), 0, nullptr, &g), GLOB_NOMATCH) << f.op;
        globfree(&g);
    }
}

// A link at the name, as a fixed path written as root: neither followed
// for the write nor copied to the name, in any mode.
TEST(FileAddLine, LinkAtTheNameIsRefused)
{
    // The three modes are append, insert at the start and insert after a match, so the refusal
    // cannot depend on which way the line is added.
    const struct {
        const char *szPattern;
        int flags;
    } modes[] = {{nullptr, 0x200}, {nullptr, 0}, {"victim", 0x200}};
    for (Plant plant : {Plant::kLink, Plant::kDanglingLink}) {
        for (const auto &m : modes) {
            SCOPED_TRACE(PlantName(plant) + " flags " + std::to_string(m.flags));
            Planted planted("/etc/group_desc", plant);
            OLIBCErrSet(0);
            EXPECT_EQ(OLIBCFileAddLine("/etc/group_desc", m.szPattern, "administrators:System default admin group",
                                       m.flags),
                      -1);
            EXPECT_EQ(OLIBCErrGet(), 0x0900u);
            EXPECT_TRUE(planted.Untouched());
            struct stat st;
            // lstat looks at the name itself. stat would follow the link, and fail outright on the
            // dangling one.
            ASSERT_EQ(lstat("/etc/group_desc", &st), 0);
            EXPECT_TRUE(S_ISLNK(st.st_mode));
        }
    }
}

TEST(FileSetLine, Cases)
{
    struct Case {
        const char *szPattern;
        const char *szNew;
        int flags;
        int ret;
        const char *szAfter;
    } const cases[] = {
        {"m", "new", 0, 1, "x1\nnew\nx3\nm4\n"},
        {"m", "new", 0x1, 1, "x1\nm2\nx3\nnew\n"},
        {"m", nullptr, 0, 1, "x1\nx3\nm4\n"},
        {"z", "new", 0, 0, "x1\nm2\nx3\nm4\n"},
    };
    for (const Case &c : cases) {
        WriteFile(kFile, "x1\nm2\nx3\nm4\n");
        EXPECT_EQ(OLIBCFileSetLine(kFile, c.szPattern, c.szNew, c.flags), c.ret) << c.szPattern;
        EXPECT_EQ(ReadFile(kFile), c.szAfter) << c.szPattern;
    }
    EXPECT_EQ(OLIBCErrGet(), 0x2000u);
    // A missing file is created without regard to the pattern: "line" has no 'p' in it and is
    // still written. With a null line the result is an empty file, and the call still returns 1.
    EXPECT_EQ(OLIBCFileSetLine("/etc/new1", "p", "line", 0), 1);
    EXPECT_EQ(ReadFile("/etc/new1"), "line\n");
    EXPECT_EQ(OLIBCFileSetLine("/etc/new2", "p", nullptr, 0), 1);
    EXPECT_EQ(ReadFile("/etc/new2"), "");
    EXPECT_EQ(OLIBCFileSetLine(kFile, nullptr, "x", 0), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
}

TEST(FileRemoveLine, ExactLinesOnly)
{
    // Only a line equal to the whole text goes, so "old2" and " old" stay. The last "old" counts
    // even without its line feed, which makes 3.
    WriteFile(kFile, "keep\nold\nold2\n old\nold\nold");
    EXPECT_EQ(OLIBCFileRemoveLine(kFile, "old"), 3);
    EXPECT_EQ(ReadFile(kFile), "keep\nold2\n old\n");
    EXPECT_EQ(OLIBCFileRemoveLine(kFile, "gone"), 0);
    EXPECT_EQ(OLIBCErrGet(), 0x2000u);
    EXPECT_EQ(ReadFile(kFile), "keep\nold2\n old\n");
    // As with OLIBCFileRemoveKey, a missing file returns -1 without touching the earlier record.
    OLIBCErrSetEx(0x4000, "earlier", 1);
    EXPECT_EQ(OLIBCFileRemoveLine("/etc/none", "x"), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x4000u);
}

TEST(FileReplaceSubStr, Cases)
{
    WriteFile(kFile, "aaaa\n#aa comment\nxyz");
    // Matches do not overlap: "aaaa" holds two of "aa" and the comment line one more, making 3.
    // Lines that begin with '#' are searched here, unlike in the line matching functions.
    EXPECT_EQ(OLIBCFileReplaceSubStr(kFile, "aa", "b"), 3);
    EXPECT_EQ(ReadFile(kFile), "bb\n#b comment\nxyz");
    // The replacement is not searched again.
    EXPECT_EQ(OLIBCFileReplaceSubStr(kFile, "b", "bb"), 3);
    EXPECT_EQ(ReadFile(kFile), "bbbb\n#bb comment\nxyz");
    EXPECT_EQ(OLIBCFileReplaceSubStr(kFile, "none", "x"), 0);
    EXPECT_EQ(OLIBCErrGet(), 0x2000u);
    EXPECT_EQ(OLIBCFileReplaceSubStr(kFile, "", "x"), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_EQ(OLIBCFileReplaceSubStr("/etc/none", "a", "x"), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0900u);
}

TEST(FileUtilities, ExistAndCheckDir)
{
    WriteFile("/etc/file", "");
    ASSERT_EQ(symlink("/etc/file", "/etc/link"), 0);
    // Only regular files count as existing, reached directly or through a link; a directory gives
    // 0.
    EXPECT_EQ(OLIBCFileExist("/etc/file"), 1);
    EXPECT_EQ(OLIBCFileExist("/etc/link"), 1);
    EXPECT_EQ(OLIBCFileExist("/etc"), 0);
    EXPECT_EQ(OLIBCFileExist("/etc/none"), 0);
    EXPECT_EQ(OLIBCFileExist(nullptr), 0);
    EXPECT_EQ(OLIBCFileCheckDir("/etc"), 1);
    EXPECT_EQ(OLIBCFileCheckDir("/etc/file"), 0);
    // The cast gives the list a single element type; a bare nullptr beside the string literals
    // would not compile. The root and a relative path are refused as bad parameters, and not just
    // reported as no directory.
    for (const char *sz : {"/", "etc", static_cast<const char *>(nullptr)}) {
        size_t mark = SyslogMark();
        OLIBCErrSet(0);
        EXPECT_EQ(OLIBCFileCheckDir(sz), 0);
        EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
        EXPECT_TRUE(SyslogHas(mark, "file_check_dir:<digits> Parameters error. [0x0D00 file_check_dir:<digits>]"));
    }
}

TEST(FileUtilities, TmpName)
{
    char sz1[64];
    char sz2[64];
    EXPECT_EQ(OLIBCFileTmpName("/tmp/x.", sz1, sizeof(sz1)), 0);
    EXPECT_EQ(OLIBCFileTmpName("/tmp/x.", sz2, sizeof(sz2)), 0);
    EXPECT_STRNE(sz1, sz2);
    std::string prefix = "/tmp/x." + std::to_string(getpid()) + "-";
    EXPECT_EQ(std::string(sz1).compare(0, prefix.size(), prefix), 0) << sz1;
    // Eight bytes hold the prefix "/tmp/x." and its NUL but not the process number after it. The
    // call must leave an empty string, since a shortened name could be the same for two callers.
    char szSmall[8];
    OLIBCErrSet(0);
    EXPECT_EQ(OLIBCFileTmpName("/tmp/x.", szSmall, sizeof(szSmall)), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_EQ(szSmall[0], '\0');
    EXPECT_EQ(OLIBCFileTmpName(nullptr, sz1, sizeof(sz1)), -1);
}

TEST(FileUtilities, TempfileOpen)
{
    // The template has to be a writable array because the chosen name replaces the X's in it. The
    // caller closes the stream, and the file stays on disk under that name.
    char szTemplate[] = "/tmp/orva.XXXXXX";
    FILE *fp = OLIBCFileTempfileOpen(szTemplate);
    ASSERT_NE(fp, nullptr);
    EXPECT_STRNE(szTemplate, "/tmp/orva.XXXXXX");
    fputs("x", fp);
    fclose(fp);
    EXPECT_EQ(ReadFile(szTemplate), "x");
    char szBad[] = "/no/such/dir/t.XXXXXX";
    OLIBCErrSet(0);
    EXPECT_EQ(OLIBCFileTempfileOpen(szBad), nullptr);
    EXPECT_EQ(OLIBCErrGet(), 0x0900u);
    EXPECT_EQ(OLIBCFileTempfileOpen(nullptr), nullptr);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
}

TEST(FileUtilities, Touch)
{
    mode_t old = umask(077);
    EXPECT_EQ(OLIBCFileTouch("/etc/touched"), 0);
    umask(old);
    EXPECT_EQ(ReadFile("/etc/touched"), "");
    EXPECT_EQ(FileMode("/etc/touched"), 0644u);
    // Touching a file that exists must not truncate it, so the content is compared afterwards.
    WriteFile("/etc/kept", "content");
    EXPECT_EQ(OLIBCFileTouch("/etc/kept"), 0);
    EXPECT_EQ(ReadFile("/etc/kept"), "content");
    size_t mark = SyslogMark();
    EXPECT_EQ(OLIBCFileTouch("/no/such/dir/f"), -1);
    EXPECT_TRUE(SyslogHas(mark, "file_touch:<digits> file exist: /no/such/dir/f, errno=No such file or directory"));
    mark = SyslogMark();
    EXPECT_EQ(OLIBCFileTouch(nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_TRUE(SyslogHas(mark, "file_touch:<digits> Bad parameters"));
}

TEST(FileUtilities, RemoveRenameUnlink)
{
    WriteFile("/etc/a", "1");
    EXPECT_EQ(OLIBCFileRename("/etc/a", "/etc/b"), 0);
    EXPECT_EQ(ReadFile("/etc/b"), "1");
    EXPECT_EQ(OLIBCFileUnlink("/etc/b"), 0);
    // The second unlink finds nothing, and errno must still hold the system's reason when the call
    // returns, so that a caller can tell a missing file from other failures.
    EXPECT_EQ(OLIBCFileUnlink("/etc/b"), -1);
    EXPECT_EQ(errno, ENOENT);
    MkdirP("/etc/d");
    EXPECT_EQ(OLIBCFileRemove("/etc/d"), 0);
    EXPECT_FALSE(FileExists("/etc/d"));
}

TEST(FileReadLines, PiecesOfAtMost1023Bytes)
{
    WriteFile(kFile, "one\n" + std::string(2000, 'x') + "\nlast");
    OLIBSZLIST *psl = OLIBCSzListAlloc(0);
    EXPECT_EQ(OLIBCFileReadLines(kFile, &psl), 0);
    // Pieces keep their line feed, so one without it is either continued by the next or ends the
    // file. The long line has 2000 characters and a line feed, 2001 bytes, which split into 1023
    // and 978.
    ASSERT_EQ(psl->nItem, 4);
    EXPECT_STREQ(psl->item[0], "one\n");
    EXPECT_EQ(std::string(psl->item[1]), std::string(1023, 'x'));
    EXPECT_EQ(std::string(psl->item[2]), std::string(977, 'x') + "\n");
    EXPECT_STREQ(psl->item[3], "last");
    OLIBCErrSet(0);
    EXPECT_EQ(OLIBCFileReadLines("/etc/none", &psl), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0900u);
    OLIBCSzListFree(psl);
}

// A file of the kernel's that reports no size and is read out a record at
// a time, here the mount table grown past a page by mounts of this case's
// own: read to its end, not to the first short read.
TEST(FileReadLines, ProcFileToItsEnd)
{
    // Mount points in a folder of root's own: mount follows a link.
    const std::string base = ReplacementPath("/tmp", "mounts");
    // Each mount adds a line to the table. With 120 of them it should outgrow what the kernel
    // hands over in one read.
    for (int i = 0; i < 120; i++) {
        const std::string dir = base + "/" + std::to_string(i);
        MkdirP(dir);
        ASSERT_EQ(mount("tmpfs", dir.c_str(), "tmpfs", 0, nullptr), 0) << strerror(errno);
    }
    const std::string table = ReadFile("/proc/mounts");
    // The test means nothing with a short table, so it stops here unless the mounts have pushed
    // the size past 8192 bytes.
    ASSERT_GT(table.size(), 8192u);
    OLIBSZLIST *psl = OLIBCSzListAlloc(0);
    EXPECT_EQ(OLIBCFileReadLines("/proc/mounts", &psl), 0);
    // The pieces are joined and compared as a whole, because the way lines are split does not
    // matter here, only that no byte is lost.
    std::string read;
    for (int i = 0; i < psl->nItem; i++) {
        read += psl->item[i];
    }
    EXPECT_EQ(read, table);
    OLIBCSzListFree(psl);
}

TEST(FileEnumDir, KindsAndPattern)
{
    MkdirP("/etc/enum/sub.d");
    WriteFile("/etc/enum/a.conf", "");
    WriteFile("/etc/enum/B.CONF", "");
    ASSERT_EQ(symlink("/etc/enum/a.conf", "/etc/enum/link.conf"), 0);
    ASSERT_EQ(symlink("/etc/enum/none", "/etc/enum/dangling.conf"), 0);
    auto names = [](int flags, const char *szPattern) {
        OLIBSZLIST *psl = OLIBCSzListAlloc(0);
        int n = OLIBCFileEnumDir("/etc/enum", szPattern, &psl, flags);
        // Directory order is not fixed, so the names are sorted before they are compared. Capitals
        // come first, which puts B.CONF before a.conf.
        OLIBCSzListSort(psl, 1);
        std::string out = std::to_string(n) + ":";
        for (int i = 0; i < psl->nItem; i++) {
            out += std::string(" ") + psl->item[i];
        }
        OLIBCSzListFree(psl);
        return out;
    };
    // Bit 0x40 selects directories and 0x80 files, while 0 returns both. A link is listed as the
    // kind it points to, and one that points nowhere is left out.
    EXPECT_EQ(names(0, nullptr), "4: B.CONF a.conf link.conf sub.d");
    EXPECT_EQ(names(0x40, nullptr), "1: sub.d");
    EXPECT_EQ(names(0x80, ".conf"), "2: a.conf link.conf");
    // 0x484 joins 0x80 for files, 0x4 for a match at the end and 0x400 to ignore case, which
    // brings B.CONF in. Without 0x400 the row above leaves it out.
    EXPECT_EQ(names(0x484, ".conf"), "3: B.CONF a.conf link.conf");
    EXPECT_EQ(names(0x82, "a"), "1: a.conf");
    OLIBSZLIST *psl = OLIBCSzListAlloc(0);
    OLIBCErrSet(0);
    EXPECT_EQ(OLIBCFileEnumDir("/etc/none", nullptr, &psl, 0), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0900u);
    EXPECT_EQ(OLIBCFileEnumDir("/etc/enum", nullptr, &psl, -1), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    OLIBCSzListFree(psl);
}
