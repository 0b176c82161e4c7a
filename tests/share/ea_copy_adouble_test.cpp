/*
 * Checks EACopyAdouble, which turns an AppleDouble stream into a "._" side file (mode 0), a side
 * file into a stream (mode 1) or copies the bytes as they are (mode 2). Builders assemble source
 * and expected images from a shared header and descriptors; the tests write a source, call the
 * function and check the result code and the destination. Failures come from injected faults, a
 * small tmpfs and symbolic links. Offsets in the builders depend on the number of descriptors, so
 * the two have to change together.
 */
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "orva/ea.h"
#include "sandbox/disk_harness.h"
#include "sandbox/harness.h"

using namespace orvatest;

namespace {

// Fixtures typed from the AppleDouble layout: big-endian numbers placed at
// the offsets the layout names.
struct Bytes {
    std::string s;
    // Pads with zero bytes up to off but never cuts: once the content is longer than off, the next
    // append lands at the current end instead. Fixtures therefore have to place their data in
    // rising offset order.
    Bytes &At(size_t off) {
        if (s.size() < off) {
            s.resize(off, '\0');
        }
        return *this;
    }
    Bytes &U32(uint32_t v) {
        for (int sh = 24; sh >= 0; sh -= 8) {
            s.push_back((char)((v >> sh) & 0xFF));
        }
        return *this;
    }
    Bytes &U16(uint16_t v) {
        s.push_back((char)(v >> 8));
        s.push_back((char)(v & 0xFF));
        return *this;
    }
    Bytes &Text(const std::string &t) {
        s += t;
        return *this;
    }
    Bytes &Desc(uint32_t id, uint32_t off, uint32_t len) { return U32(id).U32(off).U32(len); }
};

const std::string kFiller = "Mac OS X        ";
// 32 bytes of Finder information: type, creator, flags 0x4000.
const std::string kFinder = std::string("TEXTttxt\x40\x00", 10) + std::string(22, '\0');

// The letters repeat after 26 bytes, and 16384 is 4 more than a multiple of 26, so a piece of that
// size lost or written twice changes the bytes that follow it.
std::string Fork(size_t n)
{
    std::string f;
    for (size_t i = 0; i < n; ++i) {
        f.push_back((char)('a' + (i * 7) % 26));
    }
    return f;
}

// The header takes 4 + 4 + 16 + 2 = 26 bytes, so a table of 12-byte descriptors ends at 26 + 12 *
// count: 50 for 2, 86 for 5, 182 for 13. Nothing compares count with the Desc calls that follow.
Bytes Header(uint32_t version, uint16_t count)
{
    Bytes b;
    b.U32(0x00051607).U32(version).Text(kFiller).U16(count);
    return b;
}

// The resource stream as the AFP server writes it: 13 descriptors, the
// Finder information (653) listed before the fork (741).
std::string AfpStream(const std::string &fork)
{
    Bytes b = Header(0x00020000, 13);
    b.Desc(3, 182, 0).Desc(4, 437, 0).Desc(8, 437, 16).Desc(10, 453, 4).Desc(11, 457, 4).Desc(12, 461, 16)
        .Desc(13, 477, 16).Desc(14, 493, 12).Desc(15, 505, 12).Desc(16, 517, 12).Desc(9, 653, 32)
        .Desc(1, 685, 56).Desc(2, 741, (uint32_t)fork.size());
    // The descriptors end at 182. Zeros fill the entries from there to 653 and, after the 32
    // Finder bytes, the 56 bytes of entry 1 from 685 to 741.
    b.At(653).Text(kFinder).At(741).Text(fork);
    return b.s;
}

// The two-entry side file.
std::string TwoEntry(const std::string &fork, uint32_t version = 0x00020000)
{
    Bytes b = Header(version, 2);
    b.Desc(9, 50, 32).Desc(2, 82, (uint32_t)fork.size()).Text(kFinder).Text(fork);
    return b.s;
}

// The version 1 five-entry resource stream.
std::string FiveEntry(const std::string &fork)
{
    Bytes b = Header(0x00010000, 5);
    // Entries 3, 4 and 7 have length 0 but still take up 255, 200 and 16 bytes of zeros, which
    // puts the Finder information at 557 and the fork at 589.
    b.Desc(3, 86, 0).Desc(4, 341, 0).Desc(7, 541, 0).Desc(9, 557, 32).Desc(2, 589, (uint32_t)fork.size());
    b.At(557).Text(kFinder).Text(fork);
    return b.s;
}

// A version 1 side file: 13 descriptors, data from 182.
std::string V1SideFile(const std::string &fork)
{
    Bytes b = Header(0x00010000, 13);
    b.Desc(2, 214, (uint32_t)fork.size()).Desc(9, 182, 32);
    for (int i = 0; i < 11; ++i) {
        b.Desc(20 + i, 0, 0);
    }
    b.At(182).Text(kFinder).Text(fork);
    return b.s;
}

void ExpectAppleDouble(const std::string &path)
{
    if (access("/usr/bin/file", X_OK) != 0) {
        return;
    }
    std::string out;
    ASSERT_EQ(RunProgram({"/usr/bin/file", "-b", path}, &out), 0);
    EXPECT_NE(out.find("AppleDouble"), std::string::npos) << path << ": " << out;
}

}  // namespace

TEST(EACopyAdouble, ConvertsByteForByte)
{
    std::string fork = Fork(40000);  // more than two 16384-byte pieces
    // The side file lists its fork before its Finder information; the
    // descriptors keep the source's order.
    Bytes v1 = Header(0x00010000, 5);
    // The data lies at the same offsets as in FiveEntry; the last two descriptors are the other
    // way round.
    v1.Desc(3, 86, 0).Desc(4, 341, 0).Desc(7, 541, 0).Desc(2, 589, 40000).Desc(9, 557, 32);
    v1.At(557).Text(kFinder).Text(fork);
    std::string v1SideOut = v1.s;
    struct Case {
        const char *szWhat;
        std::string src;
        int mode;
        std::string want;
    } const cases[] = {
        {"13-descriptor stream to side file", AfpStream(fork), 0, TwoEntry(fork)},
        {"two-entry side file to stream", TwoEntry(fork), 1, TwoEntry(fork)},
        {"two-entry stream to side file", TwoEntry(fork), 0, TwoEntry(fork)},
        {"version 1 stream to side file", FiveEntry(fork), 0, TwoEntry(fork)},
        {"version 1 side file to stream", V1SideFile(fork), 1, v1SideOut},
        {"empty fork", AfpStream(""), 0, TwoEntry("")},
    };
    MkdirP("/vol/d");
    for (const Case &c : cases) {
        WriteFile("/vol/d/src", c.src, 0600);
        // An older, longer file leaves no tail of its old fork.
        WriteFile("/vol/d/._dst", std::string(100000, 'X'), 0600);
        ASSERT_EQ(EACopyAdouble("/vol/d/src", "/vol/d/._dst", c.mode), 0) << c.szWhat;
        std::string got = ReadFile("/vol/d/._dst");
        EXPECT_EQ(got.size(), c.want.size()) << c.szWhat;
        EXPECT_TRUE(got == c.want) << c.szWhat;
        if (c.mode == 0 && c.src != c.want) {  // a converted file, not a plain copy
            // The source and the older destination were both 0600, so 0777 shows that the
            // conversion sets the mode itself.
            EXPECT_EQ(FileMode("/vol/d/._dst"), 0777u) << c.szWhat;
            ExpectAppleDouble("/vol/d/._dst");
        }
    }
}

TEST(EACopyAdouble, Results)
{
    MkdirP("/vol/d");
    std::string good = AfpStream(Fork(100));
    struct Case {
        const char *szWhat;
        const char *szSrc;  // nullptr: missing
        std::string src;
        const char *szDst;
        int mode;
        int want;
    } const cases[] = {
        {"missing source", nullptr, "", "/vol/d/._a", 0, 0},
        {"empty source", "/vol/d/s", "", "/vol/d/._a", 0, 0},
        {"empty source to stream", "/vol/d/s", "", "/vol/d/a@OrvaResource", 1, 0},
        {"unknown version", "/vol/d/s", TwoEntry("x", 0x00030000), "/vol/d/._a", 0, -1},
        {"folder icon", "/vol/d/s", good, "/vol/d/._Icon\r", 0, -32},
        {"folder icon any case", "/vol/d/s", good, "/vol/d/._iCON\r", 3, -32},
        {"FAT-forbidden name", "/vol/d/s", good, "/vol/d/._a:b", 0, -33},
        {"FAT-forbidden name, plain", "/vol/d/s", good, "/vol/d/._a?b", 3, -33},
        {"short header", "/vol/d/s", std::string("\x00\x05\x16\x07", 4), "/vol/d/._a", 0, -5},
    };
    for (const Case &c : cases) {
        unlink("/vol/d/s");
        if (c.szSrc != nullptr) {
            WriteFile(c.szSrc, c.src, 0600);
        }
        // A result of 0 does not mean that a file was made: a missing or empty source gives 0 too
        // and leaves no destination.
        EXPECT_EQ(EACopyAdouble(c.szSrc ? c.szSrc : "/vol/d/none", c.szDst, c.mode), c.want) << c.szWhat;
        EXPECT_FALSE(FileExists(c.szDst)) << c.szWhat;
    }
    EXPECT_EQ(EACopyAdouble(nullptr, "/vol/d/._a", 0), -1);
    EXPECT_EQ(EACopyAdouble("/vol/d/s", nullptr, 0), -1);
    // Mode 2 takes any name.
    WriteFile("/vol/d/s", "plain", 0640);
    EXPECT_EQ(EACopyAdouble("/vol/d/s", "/vol/d/a:b", 2), 0);
    EXPECT_EQ(ReadFile("/vol/d/a:b"), "plain");
}

TEST(EACopyAdouble, ReadWriteAndModeFailuresRemoveTheDestination)
{
    MkdirP("/vol/d");
    WriteFile("/vol/d/s", AfpStream(Fork(20000)), 0600);
    WriteFile("/vol/d/s1", FiveEntry(Fork(20000)), 0600);
    struct Case {
        const char *szWhat;
        const char *szSrc;
        FkOp op;
        const char *szPattern;
        unsigned nth;
        int err;
        int want;
    } const cases[] = {
        {"EIO on the header", "/vol/d/s", FK_OP_READ, "/vol/d/s", 1, EIO, -13},
        {"EINVAL on the header", "/vol/d/s", FK_OP_READ, "/vol/d/s", 1, EINVAL, -5},
        {"EIO on the fork", "/vol/d/s", FK_OP_READ, "/vol/d/s", 5, EIO, -13},
        {"EBADF on the fork", "/vol/d/s", FK_OP_READ, "/vol/d/s", 5, EBADF, -5},
        {"EIO on version 1 data", "/vol/d/s1", FK_OP_READ, "/vol/d/s1", 4, EIO, -13},
        {"write EIO", "/vol/d/s", FK_OP_WRITE, "/vol/d/._a", 2, EIO, -13},
        {"mode change EIO", "/vol/d/s", FK_OP_FCHMOD, "/vol/d/._a", 1, EIO, -13},
        {"mode change EPERM", "/vol/d/s", FK_OP_FCHMOD, "/vol/d/._a", 1, EPERM, -14},
        {"version 1 mode change", "/vol/d/s1", FK_OP_FCHMOD, "/vol/d/._a", 1, EPERM, -14},
    };
    for (const Case &c : cases) {
        // The destination exists beforehand, so the check below shows that a failed call takes
        // away an older file as well, even when the header could not be read.
        WriteFile("/vol/d/._a", "old", 0600);
        // The nth matching call fails with err, and the result follows the errno: EIO gives -13
        // for a read, a write or a mode change, EINVAL and EBADF on a read give -5, and EPERM on
        // the mode change gives -14.
        FaultAdd(c.op, c.szPattern, c.nth, c.err);
        int rc = EACopyAdouble(c.szSrc, "/vol/d/._a", 0);
        FaultClearAll();
        EXPECT_EQ(rc, c.want) << c.szWhat;
        EXPECT_FALSE(FileExists("/vol/d/._a")) << c.szWhat;
    }
}

TEST(EACopyAdouble, FullVolumeGivesMinus9)
{
    MkdirP("/vol/d");
    // The side file would need 82 + 200000 bytes but the tmpfs holds 65536, so space runs out
    // within the fork and the part already written has to be removed.
    WriteFile("/vol/d/s", AfpStream(Fork(200000)), 0600);
    MountTmpfs("/small", 0, "size=64k");
    EXPECT_EQ(EACopyAdouble("/vol/d/s", "/small/._a", 0), -9);
    EXPECT_FALSE(FileExists("/small/._a"));
}

TEST(EACopyAdouble, LinksAreNeverFollowed)
{
    MkdirP("/vol/d");
    MkdirP("/outside");
    WriteFile("/outside/file", "outside", 0644);
    std::string stream = AfpStream(Fork(300));
    WriteFile("/vol/d/s", stream, 0600);
    // A destination that is a link is replaced, its target untouched.
    ASSERT_EQ(symlink("/outside/file", "/vol/d/._a"), 0);
    ASSERT_EQ(EACopyAdouble("/vol/d/s", "/vol/d/._a", 0), 0);
    EXPECT_EQ(ReadFile("/outside/file"), "outside");
    // A mode change that went through the link would show here as 0777.
    EXPECT_EQ(FileMode("/outside/file"), 0644u);
    struct stat st;
    // lstat looks at the name itself; stat would follow a link still in place and report its
    // target as a regular file.
    ASSERT_EQ(lstat("/vol/d/._a", &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(ReadFile("/vol/d/._a"), TwoEntry(Fork(300)));
    // A source that is a link is skipped: nothing of its target is written.
    ASSERT_EQ(symlink("/etc/shadow", "/vol/d/link"), 0);
    for (int mode : {0, 1}) {
        // Modes 0 and 1 answer 0 for a linked source, as they do when there is nothing to convert;
        // mode 2 below gives -1 for the same link.
        EXPECT_EQ(EACopyAdouble("/vol/d/link", "/vol/d/._b", mode), 0);
        EXPECT_FALSE(FileExists("/vol/d/._b"));
    }
    EXPECT_EQ(EACopyAdouble("/vol/d/link", "/vol/d/._b", 2), -1);
    EXPECT_FALSE(FileExists("/vol/d/._b"));
    // The plain copy replaces a link at the destination too.
    ASSERT_EQ(symlink("/outside/file", "/vol/d/._c"), 0);
    ASSERT_EQ(EACopyAdouble("/vol/d/s", "/vol/d/._c", 2), 0);
    EXPECT_EQ(ReadFile("/outside/file"), "outside");
    ASSERT_EQ(lstat("/vol/d/._c", &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // Mode 2 converts nothing: the 741 + 300 bytes of the stream arrive, not the 82 + 300 of a
    // side file.
    EXPECT_EQ(ReadFile("/vol/d/._c"), stream);
}
