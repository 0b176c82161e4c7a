// The attribute data of a file in a share others write is reached from the
// file's folder as it was held, never through a name resolved again: a
// folder swapped for a link to root's folder at the step between two of
// root's calls leads nowhere.
#include <endian.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "orva/ea.h"
#include "sandbox/after_call_harness.h"
#include "sandbox/disk_harness.h"
#include "sandbox/flash_harness.h"
#include "sandbox/harness.h"
#include "sandbox/rename_probe_harness.h"
#include "sandbox/smb_harness.h"

using namespace orvatest;

namespace {

const ORVAEANOTICE kNone = {0, 0};
const char kRootDir[] = "/etc/rootea";

// Root's folder (0700) holding a file "f" and attribute data of the same
// names as the share's.
std::string RootFolder()
{
    WriteFile(std::string(kRootDir) + "/f", "root's file", 0600, 0, 0);
    WriteFile(std::string(kRootDir) + "/@eaDir/f/ORVA@x", "root's x", 0600, 0, 0);
    WriteFile(std::string(kRootDir) + "/@eaDir/f@OrvaEAStream", "root's stream", 0600, 0, 0);
    EXPECT_EQ(chmod(kRootDir, 0700), 0);
    return TreePicture(kRootDir);
}

void Volume()
{
    InstallFakeProgram("/usr/orva/bin/orvaacltool");
    MkdirP("/volume1");
    MountTmpfs("/volume1", MS_NOATIME);
    MkdirP("/volume1/d", 0777);
}

std::string Be32(uint32_t v)
{
    v = htobe32(v);
    return std::string(reinterpret_cast<const char *>(&v), 4);
}

// A resource stream holding the Finder information with the hidden flag.
std::string HiddenResourceStream()
{
    std::string s = Be32(0x00051607) + Be32(0x00020000) + std::string(16, '\0') + std::string("\x00\x01", 2);
    s += Be32(9) + Be32(50) + Be32(32);
    s.resize(128, '\0');
    s[58] = '\x40';
    return s;
}

}  // namespace

// The removal of a deleted file's attribute data: right before root opens
// the attribute folder, he exchanges the file's folder for a link to root's
// folder; right after root looked at the per-file folder, he exchanges it
// for such a link. Root's folder keeps everything; the file's own data,
// reached through the folder held, goes.
TEST(EAPin, RemovalNeverReachesThroughASwappedFolder)
{
    struct Row {
        const char *szWhat;
        bool fFolderSwap;  // else the per-file folder, after its look
    } const rows[] = {
        {"the file's folder, before the attribute folder is opened", true},
        {"the per-file folder, between its look and its open", false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.szWhat);
        Volume();
        const std::string rootBefore = RootFolder();
        WriteFile("/volume1/d/sub/@eaDir/f/ORVA@x", "his x", 0666, 1000, 1000);
        WriteFile("/volume1/d/sub/@eaDir/f@OrvaEAStream", "his stream", 0666, 1000, 1000);
        if (row.fFolderSwap) {
            ASSERT_EQ(symlink(kRootDir, "/volume1/d/l"), 0);
            SwapBeforeCall("open", "/volume1/d/sub/@eaDir", 1, "/volume1/d/sub", "/volume1/d/l");
        } else {
            ASSERT_EQ(symlink((std::string(kRootDir) + "/@eaDir/f").c_str(), "/volume1/d/sub/@eaDir/l"), 0);
            SwapAfterNextLook("/volume1/d/sub/@eaDir/f", "/volume1/d/sub/@eaDir/l");
        }
        (void)ORVAEARemove("/volume1/d/sub/f", -1, &kNone);
        if (row.fFolderSwap) {
            EXPECT_TRUE(AfterCallActed());
            // The folder held now stands at "l": its data went.
            EXPECT_FALSE(FileExists("/volume1/d/l/@eaDir/f"));
            EXPECT_FALSE(FileExists("/volume1/d/l/@eaDir/f@OrvaEAStream"));
        } else {
            struct stat st;
            ASSERT_EQ(lstat("/volume1/d/sub/@eaDir/f", &st), 0);
            EXPECT_TRUE(S_ISLNK(st.st_mode)) << "his swap came";
        }
        EXPECT_EQ(TreePicture(kRootDir), rootBefore);
        ASSERT_EQ(RunProgram({"/bin/rm", "-rf", kRootDir}), 0);
        Unmount("/volume1");
    }
}

// The Mac step sets the hidden mark of the file whose resource stream it
// converted. Right before root changes the file's mode, he exchanges the
// file's folder for a link to root's folder holding a file of that name:
// the mark goes to the file held, never to root's. Or he exchanges the
// file's name with another file of his: the name no longer holds the file
// changed, and no file is marked.
TEST(EAPin, MacHiddenMarkGoesToTheFileHeldWhileItsNameHoldsIt)
{
    struct Row {
        const char *szWhat;
        const char *szSwapped;  // exchanged with szOther right before the mode change
        const char *szOther;
        const char *szHeld;     // where the file held stands after
        bool fMarked;
    } const rows[] = {
        {"its folder for a link to root's", "/volume1/d", "/volume1/dl", "/volume1/dl/f", true},
        {"its name for another file", "/volume1/d/f", "/volume1/d/g", "/volume1/d/g", false},
    };
    Volume();
    SmbKernelOn();
    SysCallAnswer(403, 0);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.szWhat);
        // One volume for all rows: a new mount may reuse the numbers of
        // files marked in an earlier row.
        ASSERT_EQ(RunProgram({"/bin/rm", "-rf", "/volume1/d", "/volume1/dl", kRootDir}), 0);
        MkdirP("/volume1/d", 0777);
        const std::string rootBefore = RootFolder();
        WriteFile("/volume1/d/f", "his file", 0644);
        WriteFile("/volume1/d/g", "his other file", 0644);
        WriteFile("/volume1/d/@eaDir/f/ORVA:Resource", HiddenResourceStream(), 0644);
        ASSERT_EQ(symlink(kRootDir, "/volume1/dl"), 0);
        SwapBeforeCall("chmod", "/volume1/d/f", 1, row.szSwapped, row.szOther);
        EXPECT_EQ(ORVAEAUpgrade("/volume1/d/f", "OrvaResource"), 0);
        EXPECT_TRUE(AfterCallActed());
        EXPECT_EQ(ReadFile(row.szHeld), "his file");
        EXPECT_EQ(SmbBitsOf(row.szHeld) & 0x4u, row.fMarked ? 0x4u : 0u) << "the file converted";
        EXPECT_EQ(SmbBitsOf("/volume1/d/f"), 0u) << "what now stands at the file's name marked";
        EXPECT_EQ(SmbBitsOf(std::string(kRootDir) + "/f"), 0u) << "root's file marked";
        EXPECT_EQ(TreePicture(kRootDir), rootBefore);
    }
}
