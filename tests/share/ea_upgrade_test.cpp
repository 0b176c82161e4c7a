// Conversion of a file's older extended-attribute forms.
#include <endian.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "fakekernel/fakekernel_state.h"
#include "orva/ea.h"
#include "orva/eas.h"
#include "orva/error.h"
#include "sandbox/disk_harness.h"
#include "sandbox/flash_harness.h"
#include "sandbox/harness.h"
#include "sandbox/smb_harness.h"

using namespace orvatest;

namespace {

// Checks how ORVAEAUpgrade turns a file's older attribute forms into the current ones: loose files
// in the per-file folder or a "._" side file become the flat attribute stream, and "ORVA:" names
// become "ORVA@" names or the flat resource stream. The builders make the old bytes, SetAtime
// decides which form is newer, and Attribute and Calls403 read back the outcome. The call gives 1
// when the current form exists, 2 when there is nothing old, -1 for an unknown stream name, and
// otherwise 0, even if a step failed.
const char kD[] = "/volume1/d";
const char kF[] = "/volume1/d/f";
const char kFolder[] = "/volume1/d/@eaDir/f";
const char kStream[] = "/volume1/d/@eaDir/f@OrvaEAStream";
const char kResource[] = "/volume1/d/@eaDir/f@OrvaResource";
const char kSide[] = "/volume1/d/._f";

// A volume without access-time updates on reads: the times the tests set
// stay as they are.
void SetUpVolume()
{
    InstallFakeProgram("/usr/orva/bin/orvaacltool");
    MkdirP("/volume1");
    MountTmpfs("/volume1", MS_NOATIME);
    // Laid after the mount, which would otherwise hide the folder and the file.
    MkdirP(kD, 0777);
    WriteFile(kF, "data", 0644);
    SmbKernelOn();
}

// Both times get second t, but nsec goes to the access time alone. A link is stamped itself, not
// its target.
void SetAtime(const std::string &path, time_t t, long nsec = 0)
{
    struct timespec times[2] = {{t, nsec}, {t, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// AppleDouble numbers are big-endian, whatever the machine's own byte order.
std::string Be32(uint32_t v)
{
    v = htobe32(v);
    return std::string(reinterpret_cast<const char *>(&v), 4);
}

std::string Be16(uint16_t v)
{
    v = htobe16(v);
    return std::string(reinterpret_cast<const char *>(&v), 2);
}

std::string SideFile()
{
    // The shortest header: 4 bytes of magic, 4 of version, 16 of filler and a zero entry count, 26
    // in all.
    return Be32(0x00051607) + Be32(0x00020000) + std::string(16, ' ') + Be16(0);
}

// A resource stream: version 2, descriptors as given, 128 bytes long, with
// the Finder flags at 58 and the AFP attributes at 84 (descriptors {9, 50}
// and {14, 82}).
std::string ResourceStream(const std::vector<uint32_t> &ids, uint16_t finderFlags, uint16_t afpAttr)
{
    // The header takes 26 bytes and each descriptor 12, so two end at 26 + 24 = 50, where the
    // Finder data starts; its 32 bytes reach 82, where the AFP data starts.
    std::string s = Be32(0x00051607) + Be32(0x00020000) + std::string(16, '\0') + Be16(static_cast<uint16_t>(ids.size()));
    for (uint32_t id : ids) {
        // Ids other than 9 and 14 point at 120 with length 6, inside the 128 bytes but away from
        // both flag fields.
        s += Be32(id) + Be32(id == 9 ? 50 : id == 14 ? 82 : 120) + Be32(id == 9 ? 32 : 6);
    }
    s.resize(128, '\0');
    // Written whether or not a descriptor points there, so a test can show that flags without a
    // descriptor are ignored. The offsets are 50 + 8 and 82 + 2.
    s.replace(58, 2, Be16(finderFlags));
    s.replace(84, 2, Be16(afpAttr));
    return s;
}

// The value of attribute szName in the stream file, or "<none>".
std::string Attribute(const char *szStreamPath, const char *szName)
{
    int fd = open(szStreamPath, O_RDONLY);
    if (fd < 0) {
        return "<no stream>";
    }
    ORVAEASTREAM *pStream = ORVAEASOpen(fd, ORVA_EAS_LOCK_READ);
    std::string value = "<none>";
    if (pStream != nullptr) {
        int i = ORVAEASSearch(pStream, szName);
        if (i >= 0) {
            value.assign(pStream->pEntries[i].length, '\0');
            // The entry holds only the value's offset and length, so the bytes are read from the
            // file; a short read fails the test.
            EXPECT_EQ(pread(fd, value.data(), value.size(), pStream->pEntries[i].offset),
                      static_cast<ssize_t>(value.size()));
        }
        ORVAEASClose(pStream);
    }
    close(fd);
    return value;
}

std::vector<FkSysCall> Calls403()
{
    // The record of system calls carries on from row to row, so tests that loop compare against an
    // earlier count.
    std::vector<FkSysCall> calls;
    for (const FkSysCall &c : SysCalls()) {
        if (c.n == 403) {
            calls.push_back(c);
        }
    }
    return calls;
}

}  // namespace

// An existing stream file ends the matter before its content or the older forms are looked at:
// "stream" is no valid stream, yet it stays as it is.
TEST(EAUpgrade, CurrentFormGivesOneAndChangesNothing)
{
    SetUpVolume();
    WriteFile(kStream, "stream", 0644);
    WriteFile(std::string(kFolder) + "/old", "x", 0644);
    WriteFile(kSide, SideFile(), 0644);
    EXPECT_EQ(ORVAEAUpgrade(kF, "OrvaEAStream"), 1);
    EXPECT_EQ(ReadFile(kStream), "stream");
    EXPECT_TRUE(FileExists(std::string(kFolder) + "/old"));
    EXPECT_TRUE(FileExists(kSide));
}

// Names starting with "ORVA@" and names holding a ":" are not old attributes, so there is nothing
// to convert and no stream is made.
TEST(EAUpgrade, NothingOldGivesTwo)
{
    SetUpVolume();
    WriteFile(std::string(kFolder) + "/ORVA@file_index_queue", "q", 0644);
    WriteFile(std::string(kFolder) + "/a:b", "c", 0644);
    EXPECT_EQ(ORVAEAUpgrade(kF, "OrvaEAStream"), 2);
    EXPECT_FALSE(FileExists(kStream));
    EXPECT_TRUE(FileExists(std::string(kFolder) + "/a:b"));
}

TEST(EAUpgrade, NewerOldFilesBecomeAttributes)
{
    SetUpVolume();
    // A zero byte, a high byte and a newline: the value must be carried by length, not as text.
    const std::string binary("\x00\x01\xff\n", 4);
    WriteFile(std::string(kFolder) + "/com.apple.tag", binary, 0644);
    WriteFile(std::string(kFolder) + "/empty", "", 0644);
    WriteFile(std::string(kFolder) + "/ORVA@keep", "k", 0644);
    SetAtime(std::string(kFolder) + "/com.apple.tag", 5000);
    // Older than the side file, yet converted too: the newest loose file, at 5000 against 4000,
    // decides for the whole folder.
    SetAtime(std::string(kFolder) + "/empty", 3000);
    WriteFile(kSide, SideFile(), 0644);
    SetAtime(kSide, 4000, 999999999);  // seconds decide
    EXPECT_EQ(ORVAEAUpgrade(kF, "OrvaEAStream"), 0);
    EXPECT_EQ(Attribute(kStream, "com.apple.tag"), binary);
    EXPECT_EQ(Attribute(kStream, "empty"), "");
    EXPECT_FALSE(FileExists(std::string(kFolder) + "/com.apple.tag"));
    EXPECT_FALSE(FileExists(std::string(kFolder) + "/empty"));
    EXPECT_TRUE(FileExists(std::string(kFolder) + "/ORVA@keep"));
    EXPECT_EQ(ReadFile(kSide), SideFile());
}

// On a tie the side file wins. The loose file at 5000.999999999 is later by nanoseconds, but both
// count as 5000, so the side file becomes the stream and the loose file stays.
TEST(EAUpgrade, SideFileAsRecentIsRenamed)
{
    for (time_t tSide : {time_t{5000}, time_t{6000}}) {
        SCOPED_TRACE(tSide);
        SetUpVolume();
        WriteFile(std::string(kFolder) + "/old", "x", 0644);
        SetAtime(std::string(kFolder) + "/old", 5000, 999999999);
        WriteFile(kSide, SideFile(), 0644);
        SetAtime(kSide, tSide);
        EXPECT_EQ(ORVAEAUpgrade(kF, "OrvaEAStream"), 0);
        EXPECT_EQ(ReadFile(kStream), SideFile());
        EXPECT_FALSE(FileExists(kSide));
        EXPECT_EQ(ReadFile(std::string(kFolder) + "/old"), "x");
        // Drops the whole volume, since a stream left from this row would make the next upgrade
        // give 1.
        ASSERT_EQ(umount("/volume1"), 0);
    }
}

TEST(EAUpgrade, OtherStreams)
{
    SetUpVolume();
    WriteFile(std::string(kFolder) + "/ORVA:x", "v", 0644);
    EXPECT_EQ(ORVAEAUpgrade(kF, "ORVA:x"), 0);
    EXPECT_EQ(ReadFile(std::string(kFolder) + "/ORVA@x"), "v");
    EXPECT_FALSE(FileExists(std::string(kFolder) + "/ORVA:x"));
    // The first call left the new form in place, so the same request now finds it current; y has
    // neither form and gives 2.
    EXPECT_EQ(ORVAEAUpgrade(kF, "ORVA:x"), 1);
    EXPECT_EQ(ORVAEAUpgrade(kF, "ORVA:y"), 2);
    // The file's own name may hold a ":"; only the stream's counts.
    WriteFile("/volume1/d/a:b", "", 0644);
    WriteFile("/volume1/d/@eaDir/a:b/ORVA:z", "z", 0644);
    EXPECT_EQ(ORVAEAUpgrade("/volume1/d/a:b", "ORVA:z"), 0);
    EXPECT_EQ(ReadFile("/volume1/d/@eaDir/a:b/ORVA@z"), "z");
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAEAUpgrade(kF, "Foo"), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
}

TEST(EAUpgrade, SideFileNameTooLongGivesZero)
{
    SetUpVolume();
    // The per-file folder takes the 254 bytes, but "._" makes 256 and the stream suffix 267, both
    // over the limit of 255. Nothing is converted, and the old file must survive.
    const std::string name(254, 'n');
    const std::string path = std::string(kD) + "/" + name;
    WriteFile(path, "", 0644);
    WriteFile(std::string(kD) + "/@eaDir/" + name + "/old", "x", 0644);
    SetAtime(std::string(kD) + "/@eaDir/" + name + "/old", 5000);
    EXPECT_EQ(ORVAEAUpgrade(path.c_str(), "OrvaEAStream"), 0);
    EXPECT_EQ(ReadFile(std::string(kD) + "/@eaDir/" + name + "/old"), "x");
}

TEST(EAUpgrade, FileThatCannotBeOpenedStays)
{
    SetUpVolume();
    for (const char *szName : {"a", "b", "c"}) {
        WriteFile(std::string(kFolder) + "/" + szName, szName, 0644);
        SetAtime(std::string(kFolder) + "/" + szName, 5000);
    }
    // One file that cannot be opened must not stop the others: a and c are converted, b is left
    // out of the stream and kept on disk.
    FaultAdd(FK_OP_OPEN, std::string(kFolder) + "/b", 1, EACCES, 0);
    EXPECT_EQ(ORVAEAUpgrade(kF, "OrvaEAStream"), 0);
    // Cleared before the checks, so that their own reading of b does not meet the fault.
    FaultClearAll();
    EXPECT_EQ(Attribute(kStream, "a"), "a");
    EXPECT_EQ(Attribute(kStream, "b"), "<none>");
    EXPECT_EQ(Attribute(kStream, "c"), "c");
    EXPECT_EQ(ReadFile(std::string(kFolder) + "/b"), "b");
    EXPECT_FALSE(FileExists(std::string(kFolder) + "/a"));
}

TEST(EAUpgrade, FailedWriteKeepsTheFileAndLeavesNoEmptyStream)
{
    SetUpVolume();
    WriteFile(std::string(kFolder) + "/a", "value", 0644);
    SetAtime(std::string(kFolder) + "/a", 5000);
    size_t mark = SyslogMark();
    // The failure strikes when the value is written to the new stream. The old file may be deleted
    // only after that write, or the value would be lost.
    FaultAdd(FK_OP_WRITE, kStream, 1, EIO, 0);
    EXPECT_EQ(ORVAEAUpgrade(kF, "OrvaEAStream"), 0);
    FaultClearAll();
    EXPECT_TRUE(SyslogHas(mark, "ea_upgrade:<digits> ORVAEASWrite error, OrvaErr=[0x0B00 <any>:<digits>]"))
        << ::testing::PrintToString(SyslogTextsSince(mark));
    EXPECT_EQ(ReadFile(std::string(kFolder) + "/a"), "value");
    // An empty stream file would read as current and hide the old file.
    EXPECT_FALSE(FileExists(kStream));
    // With no stream left behind, the same call converts instead of giving 1; a was the folder's
    // only file, so the folder goes as well.
    EXPECT_EQ(ORVAEAUpgrade(kF, "OrvaEAStream"), 0);
    EXPECT_EQ(Attribute(kStream, "a"), "value");
    EXPECT_FALSE(FileExists(kFolder));
}

TEST(EAUpgrade, ResourceStreamWithFinderHiddenFlag)
{
    SetUpVolume();
    SysCallAnswer(403, 0);
    const std::string stream = ResourceStream({9, 14}, 0x4000, 0);
    WriteFile(std::string(kFolder) + "/ORVA:Resource", stream, 0644);
    EXPECT_EQ(ORVAEAUpgrade(kF, "OrvaResource"), 0);
    EXPECT_EQ(ReadFile(kResource), stream);
    EXPECT_FALSE(FileExists(kFolder)) << "removed once empty";
    // Hidden but not read-only, so the write bits are added for everyone: 0644 becomes 0666.
    EXPECT_EQ(FileMode(kF), 0666u);
    std::vector<FkSysCall> calls = Calls403();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_STREQ(calls[0].szPath, kF);
    // The argument for a hidden file; the table below expects 20 for files that are not hidden.
    EXPECT_EQ(calls[0].args[1], 17);
    EXPECT_EQ(ORVAEAUpgrade(kF, "OrvaResource"), 1);
    // The file g has no attribute data yet, so there is nothing to convert.
    EXPECT_EQ(ORVAEAUpgrade("/volume1/d/g", "OrvaResource"), 2);

    // A folder holding more stays.
    WriteFile("/volume1/d/g", "", 0644);
    WriteFile("/volume1/d/@eaDir/g/ORVA:Resource", stream, 0644);
    WriteFile("/volume1/d/@eaDir/g/other", "", 0644);
    EXPECT_EQ(ORVAEAUpgrade("/volume1/d/g", "OrvaResource"), 0);
    EXPECT_TRUE(FileExists("/volume1/d/@eaDir/g/other"));
}

TEST(EAUpgrade, MacAttributesTable)
{
    struct Row {
        std::vector<uint32_t> ids;
        uint16_t afp;
        uint32_t smbBits;
        // The mode is the upgrade's other effect on the file: write bits are added, taken away or
        // left alone according to the attributes.
        mode_t modeBefore;
        mode_t modeAfter;
        long arg;  // 0: no call
        int answer;
    };
    // Adding write bits is mode | 0222, so 0644 gives 0666 and 0640 gives 0662; read-only takes
    // them away, so 0666 gives 0444. With neither descriptor the AFP bit in the data is ignored,
    // and mode and bits stay untouched.
    const Row rows[] = {
        {{9, 14}, 0x0001, 0, 0644, 0666, 17, 0},   // AFP hidden
        {{14}, 0x0020, 0, 0666, 0444, 20, 0},      // AFP read-only
        {{9, 14}, 0, 0, 0640, 0662, 20, 0},        // neither: write bits added
        {{9}, 0, 0, 0444, 0444, 20, 0},            // no write bit: stays read-only
        {{9, 14}, 0, 0x4, 0644, 0666, 17, 0},      // the stat word's hidden bit
        {{2, 3}, 0x0001, 0, 0644, 0644, 0, 0},     // no Finder or AFP descriptor
        {{9, 14}, 0, 0, 0644, 0666, 20, ENOSYS},   // a kernel without the call
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(::testing::Message() << "afp " << row.afp << " mode " << std::oct << row.modeBefore);
        SetUpVolume();
        // ENOSYS in the last row must change neither the result nor the mode; the call is still
        // tried once.
        SysCallAnswer(403, row.answer);
        const size_t cBefore = Calls403().size();
        ASSERT_EQ(chmod(kF, row.modeBefore), 0);
        // The hidden bit can also come from the file itself, not just from the stream, so it is
        // set before the upgrade.
        SmbBitsSet(kF, row.smbBits);
        WriteFile(std::string(kFolder) + "/ORVA:Resource", ResourceStream(row.ids, 0, row.afp), 0644);
        EXPECT_EQ(ORVAEAUpgrade(kF, "OrvaResource"), 0);
        EXPECT_TRUE(FileExists(kResource));
        EXPECT_EQ(FileMode(kF), row.modeAfter);
        std::vector<FkSysCall> calls = Calls403();
        ASSERT_EQ(calls.size() - cBefore, row.arg == 0 ? 0u : 1u);
        if (row.arg != 0) {
            EXPECT_EQ(calls.back().args[1], row.arg);
        }
        ASSERT_EQ(umount("/volume1"), 0);
    }
}

TEST(EAUpgrade, LinkInTheFilesPlaceIsNotChanged)
{
    SetUpVolume();
    SysCallAnswer(403, 0);
    WriteFile("/outside", "secret", 0640);
    ASSERT_EQ(unlink(kF), 0);
    // The data is converted as usual, but the hidden flag and the write bits must not reach the
    // link's target, which would otherwise go from 0640 to 0662.
    ASSERT_EQ(symlink("/outside", kF), 0);
    WriteFile(std::string(kFolder) + "/ORVA:Resource", ResourceStream({9, 14}, 0x4000, 0), 0644);
    EXPECT_EQ(ORVAEAUpgrade(kF, "OrvaResource"), 0);
    EXPECT_TRUE(FileExists(kResource));
    EXPECT_EQ(FileMode("/outside"), 0640u);
    EXPECT_TRUE(Calls403().empty());
}

// A second name of another file in the file's place (what an account may
// link into a share he writes): that file keeps its mode and bits.
TEST(EAUpgrade, SecondNameInTheFilesPlaceIsNotChanged)
{
    SetUpVolume();
    SysCallAnswer(403, 0);
    WriteFile("/volume1/rootfile", "secret", 0640);
    ASSERT_EQ(unlink(kF), 0);
    // Hard links cannot cross file systems, so the other file has to lie on the same volume. Both
    // names share one inode, so a mode change through f would show on rootfile.
    ASSERT_EQ(link("/volume1/rootfile", kF), 0);
    WriteFile(std::string(kFolder) + "/ORVA:Resource", ResourceStream({9, 14}, 0x4000, 0), 0644);
    EXPECT_EQ(ORVAEAUpgrade(kF, "OrvaResource"), 0);
    EXPECT_TRUE(FileExists(kResource));
    EXPECT_EQ(FileMode("/volume1/rootfile"), 0640u);
    EXPECT_TRUE(Calls403().empty());
}
