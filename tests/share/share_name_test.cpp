/*
 * Checks the rules for share names: which spellings are valid, which kind a name belongs to, and
 * how the model's capability file affects the kind. The kind depends on settings that are read
 * once and then kept for the life of the process. Each test that writes its own settings therefore
 * has to start in a process that has not asked for a kind yet.
 */
#include <string>

#include "orva/share.h"
#include "sandbox/harness.h"

using orvatest::WriteFile;

TEST(ShareName, SyntaxRule)
{
    std::string twoByte32;
    // Each character takes two bytes, so the string is 64 bytes long and still valid: the limit of
    // 32 counts characters. One more "a" makes 33 and is refused.
    for (int i = 0; i < 32; i++) {
        twoByte32 += "\xc3\xa9";  // é
    }
    struct Case {
        std::string name;
        int valid;
    } const cases[] = {
        {twoByte32, 1},
        {std::string(32, 'a'), 1},
        {std::string(33, 'a'), 0},
        {twoByte32 + "a", 0},
        {"public-2", 1},
        {"my share", 1},
        {"a.b_c", 1},
        {"-public", 0},
        {" public", 0},
        {"public ", 0},
        {"a/b", 0},
        {"a:b", 0},
        {"a@b", 0},
        {"a\nb", 0},
        {"", 0},
        {"\xff\xfe", 0},    // not UTF-8: can be neither upper-cased into a key nor shown
        {"ab\xc3", 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(BlOLIBIsShareName(c.name.c_str()), c.valid) << c.name;
    }
    EXPECT_EQ(BlOLIBIsShareName(nullptr), 0);
}

TEST(ShareName, Kinds)
{
    WriteFile("/etc.defaults/orvainfo.conf",
              "maxdisks=\"4\"\nsupportweb=\"yes\"\nsupportphoto=\"no\"\nsupportmediaservice=\"no\"\n"
              "supportitunes=\"YES\"\nnetbkp=\"yes\"\nsupportsurveillance=\"yess\"\n",
              0644);
    struct Case {
        const char *szName;
        int kind;
    } const cases[] = {
        {"usbshare1", 10},    {"usbbackup", 10},  {"usbbackup2", 0},   {"satashare1-2", 18}, {"satabackup", 18},
        {"home", 2},          {"homes", 2},       {"printers", 2},     {"global", 2},        {"Global", 0},
        {"@tmp", 2},          {"@photo@", 0},     {"a@b", 2},          {"lost+found", 2},    {".", 2},
        {"..", 2},            {"web", 1},         {"Web", 0},          {"music", 1},         {"video", 0},
        {"photo", 0},         {"NetBackup", 1},   {"netbackup", 0},    {"surveillance", 0},  {"public", 0},
    };
    // Service names are compared with case, so "web" is 1 and "Web" is 0. The setting's value is
    // not: "music" is 1 with supportitunes as "YES". The value must match whole, though, so "yess"
    // leaves "surveillance" at 0.
    for (const Case &c : cases) {
        EXPECT_EQ(ShareNameTypeGet(c.szName), c.kind) << c.szName;
    }
    EXPECT_EQ(ShareNameTypeGet(nullptr), -1);
    EXPECT_EQ(ShareServiceSupported(64), 0);
    EXPECT_EQ(ShareServiceSupported(3), 0);
}

TEST(ShareName, EveryNameOnAModelWithoutDisksIsKind8)
{
    WriteFile("/etc.defaults/orvainfo.conf", "maxdisks=\"0\"\nsupportweb=\"yes\"\n", 0644);
    // Without disks the 8 replaces the 1 of "web" and the 2 of "homes", while the USB and SATA
    // names keep their 10 and 18, so those have to be decided first.
    EXPECT_EQ(ShareNameTypeGet("public"), 8);
    EXPECT_EQ(ShareNameTypeGet("web"), 8);
    EXPECT_EQ(ShareNameTypeGet("homes"), 8);
    EXPECT_EQ(ShareNameTypeGet("usbshare1"), 10);
    EXPECT_EQ(ShareNameTypeGet("satashare2"), 18);
}

TEST(ShareName, CapabilityIsReadOncePerProcess)
{
    WriteFile("/etc.defaults/orvainfo.conf", "maxdisks=\"4\"\nsupportweb=\"yes\"\n", 0644);
    EXPECT_EQ(ShareNameTypeGet("web"), 1);
    EXPECT_EQ(ShareNameTypeGet("photo"), 0);
    WriteFile("/etc.defaults/orvainfo.conf", "maxdisks=\"4\"\nsupportweb=\"no\"\nsupportphoto=\"yes\"\n", 0644);
    // Both answers are kept, the yes for "web" and the no for "photo", so an edited file changes
    // neither until a new process starts.
    EXPECT_EQ(ShareNameTypeGet("web"), 1);
    EXPECT_EQ(ShareNameTypeGet("photo"), 0);
    // The uncached reader sees the file as it is now.
    EXPECT_EQ(ShareCapabilityIsYes("supportweb"), 0);
    EXPECT_EQ(ShareCapabilityIsYes("supportphoto"), 1);
    EXPECT_EQ(ShareCapabilityIsYes(nullptr), 0);
}

TEST(ShareName, AtForm)
{
    // The name needs an "@" at both ends; "@a@b" has two of them but ends in "b".
    EXPECT_EQ(ShareNameIsAtForm("@photo@"), 1);
    EXPECT_EQ(ShareNameIsAtForm("@tmp"), 0);
    EXPECT_EQ(ShareNameIsAtForm("photo@"), 0);
    EXPECT_EQ(ShareNameIsAtForm("@a@b"), 0);
    EXPECT_EQ(ShareNameIsAtForm(nullptr), 0);
}
