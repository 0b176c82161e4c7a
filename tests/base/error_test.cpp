/*
 * Exercises the error record (a code, a file text and a line number) and the two log-file calls. A
 * failing OLIBCErrLogSet must leave its code in the record and a successful one must leave the
 * record alone, so the record says something about a call only if that call failed. Tests clear it
 * with OLIBCErrSet(0) where an older code could blur the result. Added faults bring about the
 * flush and close failures that ordinary files would not give.
 */
#include <errno.h>
#include <sys/stat.h>

#include "orva/base.h"
#include "sandbox/harness.h"

using namespace orvatest;

TEST(ErrorRecord, EmptyAtStart)
{
    EXPECT_EQ(OLIBCErrGet(), 0u);
    EXPECT_EQ(OLIBCErrGetFile(), nullptr);
    EXPECT_EQ(OLIBCErrGetLine(), 0);
}

TEST(ErrorRecord, SetExAndSet)
{
    // Static storage matters: the record keeps the pointer, so a text that went out of scope would
    // leave it dangling.
    static const char kFile[] = "file_get_key_value";
    OLIBCErrSetEx(0x2000, kFile, 77);
    EXPECT_EQ(OLIBCErrGet(), 0x2000u);
    EXPECT_EQ(OLIBCErrGetFile(), kFile);  // the static text itself, not a copy
    EXPECT_EQ(OLIBCErrGetLine(), 77);
    // The short form also drops the file and line, so the old location cannot be taken for that of
    // the new code.
    OLIBCErrSet(0x0900);
    EXPECT_EQ(OLIBCErrGet(), 0x0900u);
    EXPECT_EQ(OLIBCErrGetFile(), nullptr);
    EXPECT_EQ(OLIBCErrGetLine(), 0);
}

TEST(ErrorRecord, SuccessKeepsTheEarlierFailure)
{
    EXPECT_EQ(OLIBCErrLogSet(nullptr, "x"), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_STREQ(OLIBCErrGetFile(), "error_log_set");
    EXPECT_EQ(OLIBCErrLogSet("/tmp/ok.log", "fine"), 0);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
}

TEST(ErrorRecord, ArgumentCheckLogsTheConditionAsWritten)
{
    // The mark limits the lines read back to those logged from here on.
    size_t mark = SyslogMark();
    EXPECT_EQ(OLIBCMResultSetPluginError(nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_STREQ(OLIBCErrGetFile(), "mresult_set_plugin_error");
    std::vector<std::string> lines = SyslogTextsSince(mark);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(TextMatches("mresult_set_plugin_error:<digits> Invaild Argument (((void *)0) != pMResult)=[0]",
                            lines[0]))
        << lines[0];
    // The logged line is the recorded one.
    EXPECT_EQ(lines[0], "mresult_set_plugin_error:" + std::to_string(OLIBCErrGetLine()) +
                            " Invaild Argument (((void *)0) != pMResult)=[0]");
}

TEST(ErrorLog, SetAppendsTextLiterally)
{
    // Were the text used as a format, %d and %s would read arguments nobody passed.
    EXPECT_EQ(OLIBCErrLogSet("/var/log/err.log", "50%d done %s"), 0);
    EXPECT_EQ(OLIBCErrLogSet("/var/log/err.log", "second"), 0);
    EXPECT_EQ(ReadFile("/var/log/err.log"), "50%d done %s\nsecond\n");
    EXPECT_EQ(FileMode("/var/log/err.log"), 0644u);
}

TEST(ErrorLog, SetFailures)
{
    // Null arguments give 0x0D00; a missing directory, or a path that is itself a directory, gives
    // 0x0900.
    struct Case {
        const char *szPath;
        const char *szText;
        uint32_t code;
    } const cases[] = {
        {nullptr, "t", 0x0D00},
        {"/tmp/a.log", nullptr, 0x0D00},
        {"/no/such/dir/a.log", "t", 0x0900},
        {"/tmp", "t", 0x0900},
    };
    for (const Case &c : cases) {
        // Cleared in each round, or the code of the previous case could satisfy the check.
        OLIBCErrSet(0);
        EXPECT_EQ(OLIBCErrLogSet(c.szPath, c.szText), -1) << (c.szPath ? c.szPath : "null");
        EXPECT_EQ(OLIBCErrGet(), c.code) << (c.szPath ? c.szPath : "null");
    }
}

TEST(ErrorLog, SetReportsLostWrites)
{
    // The data is lost only when the buffer is flushed, so the call has to check that step as well
    // as the open.
    FaultAdd(FK_OP_FLUSH, "/tmp/w.log", 1, ENOSPC);
    EXPECT_EQ(OLIBCErrLogSet("/tmp/w.log", "lost"), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0B00u);
    EXPECT_EQ(ReadFile("/tmp/w.log"), "");
}

TEST(ErrorLog, ClearEmptiesOrCreates)
{
    // Mode 0600 differs from the 0644 of a newly made log, which shows that clearing keeps the
    // mode of an existing file.
    WriteFile("/tmp/c.log", "old text\n", 0600);
    EXPECT_EQ(OLIBCErrLogClear("/tmp/c.log"), 0);
    EXPECT_EQ(ReadFile("/tmp/c.log"), "");
    EXPECT_EQ(FileMode("/tmp/c.log"), 0600u);
    EXPECT_EQ(OLIBCErrLogClear("/tmp/new.log"), 0);
    EXPECT_TRUE(FileExists("/tmp/new.log"));
    EXPECT_EQ(ReadFile("/tmp/new.log"), "");
}

TEST(ErrorLog, ClearCannotOpenIsZero)
{
    OLIBCErrSet(0);
    EXPECT_EQ(OLIBCErrLogClear("/no/such/dir/c.log"), 0);
    EXPECT_EQ(OLIBCErrLogClear(nullptr), 0);
    EXPECT_EQ(OLIBCErrGet(), 0u);
}

TEST(ErrorLog, ClearReportsAFailedClose)
{
    FaultAdd(FK_OP_CLOSE, "/tmp/c.log", 1, EIO);
    EXPECT_EQ(OLIBCErrLogClear("/tmp/c.log"), EOF);
}
