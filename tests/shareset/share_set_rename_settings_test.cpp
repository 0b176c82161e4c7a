// A share rename's writes of the default share and the anonymous FTP root
// beside other writers of the appliance settings file: each holds the
// file's lock from its read to its rename, so no change that answered
// success is lost.
#include <sys/file.h>

#include <string>

#include "orva/conf.h"
#include "orva/error.h"
#include "orva/share_set.h"
#include "sandbox/after_call_harness.h"
#include "sandbox/lock_harness.h"
#include "sandbox/sleep_harness.h"
#include "shareset/share_set_test_util.h"

using namespace sharesettest;
using orvatest::ReadFile;
using orvatest::WriteFile;

// A settings write lands while the rename has its new settings file written
// from what it read, not yet in place (its first or second rewrite); it
// waits for the rename and then stands, as when the two run one after
// another.
TEST(ShareSetRenameSettings, SettingsWriteBetweenTheRenamesReadAndItsRenameStands)
{
    LayWorld(Section("docs", "/volume1/docs"));
    orvatest::MkdirP("/volume1/docs");
    struct Case {
        const char *szWhat;
        const char *szInfo;  // "%s": the share's name before the rename
        int nthRewrite;
        const char *szAfter;  // "%s": its name after it
    } cases[] = {
        {"default share", "ftpanonymousroot=\"other\"\ndefshare=\"%s\"\n", 1,
         "ftpanonymousroot=\"other\"\ndefshare=\"%s\"\nkey=\"value\"\n"},
        {"anonymous FTP root", "ftpanonymousroot=\"%s\"\ndefshare=\"other\"\n", 1,
         "ftpanonymousroot=\"%s\"\ndefshare=\"other\"\nkey=\"value\"\n"},
        {"default share after the FTP root", "ftpanonymousroot=\"%s\"\ndefshare=\"%s\"\n", 2,
         "ftpanonymousroot=\"%s\"\ndefshare=\"%s\"\nkey=\"value\"\n"},
    };
    auto fill = [](const char *szFormat, const std::string &name) {
        std::string s = szFormat;
        for (size_t at; (at = s.find("%s")) != std::string::npos;) {
            s.replace(at, 2, name);
        }
        return s;
    };
    std::string name = "docs";
    int n = 0;
    for (const Case &c : cases) {
        for (bool fAtOnce : {true, false}) {
            SCOPED_TRACE(std::string(c.szWhat) + (fAtOnce ? ", at once" : ", one after another"));
            const std::string next = "docs" + std::to_string(++n);
            WriteFile(kInfo, fill(c.szInfo, name), 0644);
            ORVASHARE rec = Record(next.c_str(), "/volume1/docs");
            int written = -99;
            if (fAtOnce) {
                orvatest::Gated writer([] { return OLIBCINFOSetKeyValue("key", "value"); });
                orvatest::ReleaseAfterCall("fsync", std::string(kInfo) + ".orva-rewrite-*", c.nthRewrite, writer);
                ASSERT_EQ(ORVAShareSet(name.c_str(), &rec, nullptr), 0) << std::hex << OLIBCErrGet();
                EXPECT_TRUE(orvatest::AfterCallActed());
                written = writer.Result();
            } else {
                written = OLIBCINFOSetKeyValue("key", "value");
                ASSERT_EQ(ORVAShareSet(name.c_str(), &rec, nullptr), 0) << std::hex << OLIBCErrGet();
            }
            EXPECT_EQ(written, 0);
            EXPECT_EQ(ReadFile(kInfo), fill(c.szAfter, next));
            EXPECT_EQ(Stored(next.c_str()), next + " /volume1/docs \"\" status=0x0 key=32");
            name = next;
        }
    }
}

// The settings file's lock held elsewhere past its 5 seconds: the rename
// fails and changes nothing; once it is free the rename goes through.
TEST(ShareSetRenameSettings, SettingsLockHeldElsewhereFailsTheRename)
{
    LayWorld(Section("ftp", "/volume1/ftp"));
    orvatest::MkdirP("/volume1/ftp");
    const std::string info = "ftpanonymousroot=\"ftp\"\ndefshare=\"ftp\"\n";
    WriteFile(kInfo, info, 0644);
    ORVASHARE rec = Record("ftp2", "/volume1/ftp");
    {
        orvatest::LockHolder holder("lock_orvainfo", LOCK_EX);
        orvatest::SleepSwitch(true, true);
        OLIBCErrSet(0);
        EXPECT_EQ(ORVAShareSet("ftp", &rec, nullptr), -1);
        EXPECT_EQ(OLIBCErrGet(), 0x0400u);
        orvatest::SleepSwitch(false);
    }
    EXPECT_EQ(Stored("ftp"), "ftp /volume1/ftp \"\" status=0x0 key=32");
    EXPECT_EQ(Stored("ftp2"), "<none>");
    EXPECT_EQ(ReadFile(kInfo), info);
    ASSERT_EQ(ORVAShareSet("ftp", &rec, nullptr), 0) << std::hex << OLIBCErrGet();
    EXPECT_EQ(ReadFile(kInfo), "ftpanonymousroot=\"ftp2\"\ndefshare=\"ftp2\"\n");
}

// The copy destinations follow a rename only over the name read: one chosen
// elsewhere right after that read stands, and the rename goes through, as
// when the choice comes after the rename.
TEST(ShareSetRenameSettings, CopyDestinationChosenMeanwhileStands)
{
    struct Case {
        const char *szCap;
        const char *szKey;
        // The destination's read: the account caches' builds read the file
        // first, both on the first rename, the group's on the next.
        int nthRead;
    } cases[] = {
        {"usbcopy", "usbcopyfolder", 3},
        {"sdcopy", "sdcopyfolder", 2},
    };
    std::string name = "docs";
    int n = 0;
    for (const Case &c : cases) {
        LayWorld(Section(name, "/volume1/docs"), std::string(c.szCap) + "=\"yes\"\n");
        orvatest::MkdirP("/volume1/docs");
        // The default share names another, so that it stays as written.
        auto info = [&c](const std::string &value) {
            return std::string(c.szKey) + "=\"" + value + "\"\ndefshare=\"other\"\n";
        };
        auto choose = [&c] { return OLIBCINFOSetKeyValue(c.szKey, "other"); };
        for (bool fAtOnce : {true, false}) {
            SCOPED_TRACE(std::string(c.szKey) + (fAtOnce ? ", at once" : ", one after another"));
            const std::string next = "docs" + std::to_string(++n);
            WriteFile(kInfo, info(name), 0644);
            ORVASHARE rec = Record(next.c_str(), "/volume1/docs");
            int chose = -99;
            if (fAtOnce) {
                orvatest::Gated writer(choose);
                orvatest::ReleaseAfterCall("close", kInfo, c.nthRead, writer);
                ASSERT_EQ(ORVAShareSet(name.c_str(), &rec, nullptr), 0) << std::hex << OLIBCErrGet();
                EXPECT_TRUE(orvatest::AfterCallActed());
                chose = writer.Result();
            } else {
                ASSERT_EQ(ORVAShareSet(name.c_str(), &rec, nullptr), 0) << std::hex << OLIBCErrGet();
                EXPECT_EQ(ReadFile(kInfo), info(next));
                chose = choose();
            }
            EXPECT_EQ(chose, 0);
            EXPECT_EQ(ReadFile(kInfo), info("other"));
            EXPECT_EQ(Stored(next.c_str()), next + " /volume1/docs \"\" status=0x0 key=32");
            name = next;
        }
    }
}
