// PHP settings: the extension list and "open_basedir".
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "orva/error.h"
#include "orva/service.h"
#include "sandbox/harness.h"

using namespace orvatest;

namespace {

const char kExt[] = "/usr/orva/etc/php/extension.ini";
const char kUser[] = "/usr/orva/etc/php/user-setting.ini";

// Lists a folder to show up leftover temporary files. Names come in readdir order, unsorted, so
// comparing the result with a fixed list is reliable just for a single entry. A folder that can't
// be opened gives an empty list.
std::vector<std::string> Entries(const std::string &dir)
{
    std::vector<std::string> v;
    DIR *pDir = opendir(dir.c_str());
    if (pDir == nullptr) {
        return v;
    }
    while (dirent *pEnt = readdir(pDir)) {
        const std::string name = pEnt->d_name;
        if (name != "." && name != "..") {
            v.push_back(name);
        }
    }
    closedir(pDir);
    return v;
}

// Returns the whole file, so that the callers also see whether the line before "open_basedir"
// survived. The check uses EXPECT because ASSERT can't be used in a function that returns a value.
std::string BasedirAfter(const std::string &before, const char *szPath, int fAdd)
{
    WriteFile(kUser, "short_open_tag=On\nopen_basedir= " + before + "\n", 0644);
    EXPECT_EQ(ORVAServicePHPOpenBasedirSet(szPath, fAdd), 0) << before << " " << szPath;
    return ReadFile(kUser);
}

// Holds near misses for "curl.so": a longer name that starts with it and a comment that mentions
// it. The last line has no blanks around the equals sign, which shows when a line gets rewritten.
const char kList[] =
    "; extensions\n"
    "extension = curl.so\n"
    "extension = curl.so.bak\n"
    "; curl.so is needed by the updater\n"
    "extension=gd.so\n";

}  // namespace

TEST(ServicePHP, OpenBasedirEntriesAreWhole)
{
    // A new path goes to the front, one already listed is not added twice, and removing an absent
    // one succeeds without a change. For example, "/volume1/web" is added before "/volume1/web2",
    // since a longer entry with the same beginning is a different entry. Removing the last entry
    // leaves the key with an empty value. In "/tmp;/x" the semicolon ends the value, so "/x" is
    // gone after the rewrite.
    const struct {
        // A std::string with an explicit length is needed for the last case: a C string would end
        // at the NUL. Its 13 bytes are "/etc:/tmp", a blank, the NUL and "/x".
        std::string before;
        const char *szPath;
        int fAdd;
        const char *szAfter;
    } cases[] = {
        {"/tmp:/var", "/etc.defaults", 1, "/etc.defaults:/tmp:/var"},
        {"/etc.defaults:/tmp:/var", "/etc.defaults", 1, "/etc.defaults:/tmp:/var"},
        {"/etc.defaults:/tmp:/var", "/etc.defaults", 0, "/tmp:/var"},
        {"/tmp:/var", "/etc.defaults", 0, "/tmp:/var"},
        {"/volume1/web2", "/volume1/web", 1, "/volume1/web:/volume1/web2"},
        {"/etc:/tmp2:/tmp", "/tmp", 0, "/etc:/tmp2"},
        {"/tmp:/var", "/var", 0, "/tmp"},
        {"/tmp", "/tmp", 0, ""},
        {"/tmp;/x", "/var", 1, "/var:/tmp"},
        // What the line holds after a NUL byte is no part of the value.
        {std::string("/etc:/tmp \0/x", 13), "/tmp", 0, "/etc"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(BasedirAfter(c.before, c.szPath, c.fAdd),
                  std::string("short_open_tag=On\nopen_basedir= ") + c.szAfter + "\n")
            << c.before << " " << c.szPath << " " << c.fAdd;
    }
}

TEST(ServicePHP, OpenBasedirMissingKeyAndRefusal)
{
    WriteFile(kUser, "short_open_tag=On\n", 0644);
    // With no such key in the file, a line is appended, in the same "key= value" form that the
    // other cases expect.
    EXPECT_EQ(ORVAServicePHPOpenBasedirSet("/etc.defaults", 1), 0);
    EXPECT_EQ(ReadFile(kUser), "short_open_tag=On\nopen_basedir= /etc.defaults\n");
    // A value too long to read is kept, never replaced by the path alone.
    const std::string longValue = "short_open_tag=On\nopen_basedir= /tmp" + std::string(5000, 'x') + ":/var\n";
    WriteFile(kUser, longValue, 0644);
    EXPECT_EQ(ORVAServicePHPOpenBasedirSet("/etc.defaults", 1), -1);
    EXPECT_EQ(ReadFile(kUser), longValue);

    OLIBCErrSet(0);
    EXPECT_EQ(ORVAServicePHPOpenBasedirSet(nullptr, 1), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
}

TEST(ServicePHP, OpenBasedirWriteFailureIsReported)
{
    const std::string before = "short_open_tag=On\nopen_basedir= /tmp:/var\n";
    WriteFile(kUser, before, 0644);
    // The trailing star lets the fault also match a temporary file whose name starts with that of
    // the target.
    FaultAdd(FK_OP_FSYNC, std::string(kUser) + "*", 1, 28 /* ENOSPC */);
    OLIBCErrSet(0);
    // EXPECT, unlike ASSERT, lets the test go on after a failure, so FaultClearAll is still
    // reached. The faults are cleared before the file is read back.
    EXPECT_EQ(ORVAServicePHPOpenBasedirSet("/etc.defaults", 1), -1);
    FaultClearAll();
    EXPECT_NE(OLIBCErrGet(), 0u);
    EXPECT_EQ(ReadFile(kUser), before);
}

TEST(ServicePHP, ExtensionSwitch)
{
    // The mode and the owner ids are unusual on purpose: a rewrite through a new file would lose
    // them unless it copies them over.
    WriteFile(kExt, kList, 0640, 12, 34);
    ASSERT_EQ(ORVAServicePHPExtensionSet(0, "curl.so"), 0);
    EXPECT_EQ(ReadFile(kExt),
              "; extensions\n"
              ";extension = curl.so\n"
              "extension = curl.so.bak\n"
              "; curl.so is needed by the updater\n"
              "extension=gd.so\n");
    struct stat st;
    ASSERT_EQ(stat(kExt, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_uid, 12u);
    EXPECT_EQ(st.st_gid, 34u);
    // Switching back on must restore the list byte for byte, which works because this line already
    // had the plain form with blanks.
    ASSERT_EQ(ORVAServicePHPExtensionSet(1, "curl.so"), 0);
    EXPECT_EQ(ReadFile(kExt), kList);
    ASSERT_EQ(ORVAServicePHPExtensionSet(0, "gd.so"), 0);
    // The subtraction drops the terminating NUL and the 16 bytes of "extension=gd.so\n". In its
    // place comes the switched line, now with blanks around the equals sign.
    EXPECT_EQ(ReadFile(kExt), std::string(kList, sizeof(kList) - 1 - 16) + ";extension = gd.so\n");
    // Exactly one entry is allowed, so a temporary file left by one of the three rewrites would
    // fail here.
    EXPECT_EQ(Entries("/usr/orva/etc/php"), std::vector<std::string>{"extension.ini"});
}

TEST(ServicePHP, ExtensionUnknownNameKeepsTheFile)
{
    WriteFile(kExt, kList, 0644);
    struct stat before;
    ASSERT_EQ(stat(kExt, &before), 0);
    // An unknown name is no error: the call returns 0 and has nothing to do.
    EXPECT_EQ(ORVAServicePHPExtensionSet(0, "mysql.so"), 0);
    EXPECT_EQ(ORVAServicePHPExtensionSet(1, "curl.so"), 0);  // already on
    struct stat after;
    ASSERT_EQ(stat(kExt, &after), 0);
    // The same inode shows that the file wasn't replaced by a renamed copy. Equal content alone
    // would not reveal a needless rewrite.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(ReadFile(kExt), kList);
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAServicePHPExtensionSet(0, nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
}

TEST(ServicePHP, ExtensionFaultsKeepTheList)
{
    // A failure at flush, at fsync or at the final rename must leave the old list in place and no
    // temporary file beside it.
    for (const FkOp op : {FK_OP_FLUSH, FK_OP_FSYNC, FK_OP_RENAME}) {
        WriteFile(kExt, kList, 0644);
        FaultAdd(op, std::string(kExt) + "*", 1, 28 /* ENOSPC */);
        EXPECT_EQ(ORVAServicePHPExtensionSet(0, "curl.so"), -1) << op;
        FaultClearAll();
        EXPECT_EQ(ReadFile(kExt), kList) << op;
        EXPECT_EQ(Entries("/usr/orva/etc/php"), std::vector<std::string>{"extension.ini"}) << op;
    }
    // A missing list is an error, unlike a name that is missing from the list.
    unlink(kExt);
    EXPECT_EQ(ORVAServicePHPExtensionSet(0, "curl.so"), -1);
}

// The value is compared as PHP reads it: quotes, blanks and a trailing
// comment aside; a switched line takes the plain form.
TEST(ServicePHP, ExtensionValueAsPhpReadsIt)
{
    // Take "  ; extension =  mbstring.so  ; off": the first semicolon marks the line as switched
    // off, the second starts a comment, and the trimmed value matches. Switching on writes
    // "extension = mbstring.so", without the indent and the comment. A line that doesn't match,
    // such as one with an unclosed quote, stays as it was and the call still returns 0.
    const struct {
        const char *szLine;
        const char *szName;
        int fEnable;
        const char *szAfter;
    } cases[] = {
        {"extension = \"intl.so\"\n", "intl.so", 0, ";extension = intl.so\n"},
        {"extension = intl.so ; for the photo app\n", "intl.so", 0, ";extension = intl.so\n"},
        {"extension=\"intl.so\";x\n", "intl.so", 0, ";extension = intl.so\n"},
        {";extension = \"mbstring.so\"\n", "mbstring.so", 1, "extension = mbstring.so\n"},
        {"  ; extension =  mbstring.so  ; off\n", "mbstring.so", 1, "extension = mbstring.so\n"},
        // Another extension, whatever its comment or quotes say.
        {"extension = \"intl.so.bak\"\n", "intl.so", 0, "extension = \"intl.so.bak\"\n"},
        {"extension = gd.so ; needs intl.so\n", "intl.so", 0, "extension = gd.so ; needs intl.so\n"},
        {"extension = \"intl.so\n", "intl.so", 0, "extension = \"intl.so\n"},
        {"extension = \"intl.so\" x\n", "intl.so", 0, "extension = \"intl.so\" x\n"},  // PHP reads "intl.sox"
        {"zend_extension = \"intl.so\"\n", "intl.so", 0, "zend_extension = \"intl.so\"\n"},
    };
    for (const auto &c : cases) {
        // The line under test sits between two others. The quoted "gd.so" line must keep its
        // quotes, which shows that the plain form is applied to the switched line and not to its
        // neighbours.
        WriteFile(kExt, std::string("extension = curl.so\n") + c.szLine + ";extension = \"gd.so\"\n", 0644);
        EXPECT_EQ(ORVAServicePHPExtensionSet(c.fEnable, c.szName), 0) << c.szLine;
        EXPECT_EQ(ReadFile(kExt), std::string("extension = curl.so\n") + c.szAfter + ";extension = \"gd.so\"\n")
            << c.szLine;
    }
}
