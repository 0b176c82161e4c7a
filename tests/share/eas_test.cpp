/*
 * Checks the attribute stream file byte by byte: how attributes are added, replaced, looked up and
 * locked, and what remains when a write fails or the header is malformed. Expected files are put
 * together by hand from the big-endian helpers and Header, then compared with what the library
 * leaves on disk. Store fills a file through the library, and ReadAll gets the values back by
 * cutting them out of the raw file at the offsets and lengths a new handle reports. Where a test
 * ends a handle, it calls ORVAEASClose first and then closes the descriptor itself.
 */
#include <errno.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "orva/eas.h"
#include "orva/error.h"
#include "sandbox/disk_harness.h"
#include "sandbox/harness.h"

using namespace orvatest;

namespace {

// Most significant byte first; each cast keeps the low eight bits, so BE32(0x00051607) gives the
// bytes 00 05 16 07.
std::string BE32(uint32_t v)
{
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}
std::string BE16(uint16_t v)
{
    return {char(v >> 8), char(v)};
}
std::string Z(size_t n)
{
    return std::string(n, '\0');
}

// The header as the file holds it, its variable fields given.
std::string Header(uint32_t total, uint32_t dataStart, uint32_t dataLen, uint16_t count)
{
    // The fields add up to 120 bytes, which is where the first record goes. The dataStart field
    // lies at byte 96, dataLen at 100 and count at 118, and the tests below patch or read these
    // offsets directly. The entry at byte 50 runs to the end of the file, hence total - 50; the
    // one after it is empty and begins at total.
    return BE32(0x00051607) + BE32(0x00020000) + "Mac OS X        " + BE16(2) + BE32(9) + BE32(50) +
           BE32(total - 50) + BE32(2) + BE32(total) + BE32(0) + Z(32) + Z(2) + "ATTR" + BE32(0) + BE32(total) +
           BE32(dataStart) + BE32(dataLen) + Z(12) + BE16(0) + BE16(count);
}

const char kPath[] = "/vol/s/@eaDir/f@OrvaEAStream";

// Creates the file when it is missing but does not truncate it, so a second open sees what was
// stored before.
int OpenFd(const std::string &path = kPath)
{
    MkdirP("/vol/s/@eaDir");
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    EXPECT_GE(fd, 0) << path;
    return fd;
}

// Opens, writes each (name, value) with flag 1, closes.
void Store(const std::vector<std::pair<std::string, std::string>> &attrs, const std::string &path = kPath)
{
    // Attributes already in the file stay and these join them; a test that wants only its own set
    // has to unlink the path first.
    int fd = OpenFd(path);
    ORVAEASTREAM *p = ORVAEASOpen(fd, ORVA_EAS_LOCK_WRITE);
    ASSERT_NE(p, nullptr);
    for (const auto &a : attrs) {
        ASSERT_EQ(ORVAEASWrite(p, a.first.c_str(), a.second.data(), a.second.size(), 0, 1), (int)a.second.size())
            << a.first;
    }
    EXPECT_EQ(ORVAEASClose(p), 0);
    close(fd);
}

// Every attribute's value, read through a fresh handle.
std::map<std::string, std::string> ReadAll(const std::string &path = kPath)
{
    std::map<std::string, std::string> out;
    // The values are cut from these raw bytes and the handle supplies only the table, so a wrong
    // offset shows up as a wrong value.
    std::string file = ReadFile(path);
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ORVAEASTREAM *p = ORVAEASOpen(fd, ORVA_EAS_LOCK_READ);
    // Not an ASSERT, because that returns without a value and this function has to return a map.
    EXPECT_NE(p, nullptr);
    if (p == nullptr) {
        close(fd);
        return out;
    }
    // The count is big-endian in the last two header bytes; the uint8_t casts keep a byte of 0x80
    // or more from being sign-extended.
    int n = (uint8_t(p->header[118]) << 8) | uint8_t(p->header[119]);
    for (int i = 0; i < n; ++i) {
        const ORVAEASENTRY &e = p->pEntries[i];
        // Widened to 64 bits so that offset plus length cannot wrap round and pass.
        EXPECT_LE(uint64_t(e.offset) + e.length, file.size());
        // Of two records with the same name, the later value stays in the map.
        out[e.szName] = file.substr(e.offset, e.length);
    }
    ORVAEASClose(p);
    close(fd);
    return out;
}

// A record is eleven fixed bytes, the name with its NUL, then zeros up to a multiple of four: 11 +
// 2 = 13, padded to 16, so the value starts at 120 + 16 = 136. The length byte counts the NUL, and
// the explicit size 2 keeps that NUL in the string.
const std::string kRecX = BE32(136) + BE32(5) + BE16(0) + "\x02" + std::string("x\0", 2) + Z(3);
const std::string kFile141 = Header(141, 136, 5, 1) + kRecX + "hello";

}  // namespace

TEST(EAStream, FirstAndSecondAttributeBytes)
{
    Store({{"x", "hello"}});
    EXPECT_EQ(ReadFile(kPath), kFile141);

    // The file from the first Store is still there. The new record moves the data start from 136
    // to 156, so the stored hello has to move too and its record must get the new offset.
    Store({{"abcdefgh", "WXYZ"}});  // name length 9: record size 20
    // The length byte and the name stay separate literals, since a hex escape takes in every hex
    // digit that follows and would swallow "abcdef".
    std::string want = Header(165, 156, 9, 2) + BE32(156) + BE32(5) + BE16(0) + "\x02" +
                       std::string("x\0", 2) + Z(3) + BE32(161) + BE32(4) + BE16(0) + "\x09" +
                       std::string("abcdefgh\0", 9) + Z(0) + "hello" + "WXYZ";
    EXPECT_EQ(ReadFile(kPath), want);
}

TEST(EAStream, OverwriteTable)
{
    // Flag 1 lets an existing value be overwritten and flag 2 requires the name to exist. Flag 2
    // without 1 therefore fails both ways: EEXIST here, ENOENT for the missing name after the
    // loop.
    struct Case {
        const char *szWhat;
        std::string data;
        // Byte offset inside the value. Writing 3 bytes at 10 into a 5-byte value gives 5 old
        // bytes, 5 zeros and the 3 new ones, 13 in all; a write that ends early keeps the old
        // tail.
        uint32_t position;
        int flags;
        int rc;
        // Zero means errno is not checked. The empty write without flags returns 0 and still sets
        // EEXIST.
        int errnoWant;
        std::string wantA;  // value of "a" after the call
        bool fALast;        // "a" moved to the end of table and data
    } const cases[] = {
        {"grow with gap", "XYZ", 10, 1, 3, 0, std::string("12345") + Z(5) + "XYZ", true},
        {"overwrite head", "AB", 0, 1, 2, 0, "AB345", true},
        {"replace only", "AB", 0, 3, 2, 0, "AB345", true},
        {"no flag", "AB", 0, 0, -1, EEXIST, "12345", false},
        {"flag 2 alone", "AB", 0, 2, -1, EEXIST, "12345", false},
        {"no flag empty", "", 0, 0, 0, EEXIST, "12345", false},
    };
    for (const Case &c : cases) {
        // Each case needs a before b in the table, an order that an earlier successful case has
        // turned round.
        unlink(kPath);
        Store({{"a", "12345"}, {"b", "bb"}});
        std::string before = ReadFile(kPath);
        int fd = OpenFd();
        ORVAEASTREAM *p = ORVAEASOpen(fd, ORVA_EAS_LOCK_WRITE);
        ASSERT_NE(p, nullptr);
        errno = 0;
        EXPECT_EQ(ORVAEASWrite(p, "a", c.data.data(), c.data.size(), c.position, c.flags), c.rc) << c.szWhat;
        if (c.errnoWant != 0) {
            EXPECT_EQ(errno, c.errnoWant) << c.szWhat;
        }
        ORVAEASClose(p);
        close(fd);
        std::string after = ReadFile(kPath);
        if (!c.fALast) {
            EXPECT_EQ(after, before) << c.szWhat;
            continue;
        }
        // Records: b then a; values: b's then a's, end to end.
        uint32_t cbA = c.wantA.size();
        // Two 16-byte records put the values at 120 + 32 = 152. The two bytes of b come first, so
        // a starts at 154; in the gap case cbA is 13 and the total is 167.
        std::string want = Header(152 + 2 + cbA, 152, 2 + cbA, 2) + BE32(152) + BE32(2) + BE16(0) + "\x02" +
                           std::string("b\0", 2) + Z(3) + BE32(154) + BE32(cbA) + BE16(0) + "\x02" +
                           std::string("a\0", 2) + Z(3) + "bb" + c.wantA;
        // Only the first want.size() bytes are compared, so bytes after the recorded total do not
        // matter here.
        EXPECT_EQ(after.substr(0, want.size()), want) << c.szWhat;
    }

    // Flag 2 on a missing name.
    int fd = OpenFd();
    // The last case of the loop stored nothing, so the file still holds a and b.
    ORVAEASTREAM *p = ORVAEASOpen(fd, ORVA_EAS_LOCK_WRITE);
    ASSERT_NE(p, nullptr);
    std::string before = ReadFile(kPath);
    errno = 0;
    EXPECT_EQ(ORVAEASWrite(p, "zz", "q", 1, 0, 2), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(ORVAEASWrite(p, "zz", "q", 1, 0, 3), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(ReadFile(kPath), before);
    // A name over 254 bytes has no record.
    EXPECT_EQ(ORVAEASWrite(p, std::string(255, 'n').c_str(), "q", 1, 0, 1), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_EQ(ReadFile(kPath), before);
    // 254 characters and the NUL make 255, the most that the one-byte name length can hold.
    EXPECT_EQ(ORVAEASWrite(p, std::string(254, 'n').c_str(), "q", 1, 0, 1), 1);
    ORVAEASClose(p);
    close(fd);
    EXPECT_EQ(ReadAll()[std::string(254, 'n')], "q");
}

TEST(EAStream, EmptyOpenGrowthAndDuplicateNames)
{
    int fd = OpenFd();
    ORVAEASTREAM *p = ORVAEASOpen(fd, ORVA_EAS_LOCK_WRITE);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->capacity, 5);
    EXPECT_EQ(ORVAEASClose(p), 0);
    close(fd);
    // Opening and closing without a write puts no header into an empty file.
    EXPECT_EQ(ReadFile(kPath), "");

    std::vector<std::pair<std::string, std::string>> six;
    for (int i = 0; i < 6; ++i) {
        six.push_back({"n" + std::to_string(i), std::string(i + 1, char('A' + i))});
    }
    fd = OpenFd();
    p = ORVAEASOpen(fd, ORVA_EAS_LOCK_WRITE);
    for (int i = 0; i < 6; ++i) {
        ASSERT_EQ(ORVAEASWrite(p, six[i].first.c_str(), six[i].second.data(), six[i].second.size(), 0, 1),
                  i + 1);
        // The table has room for five entries at first and grows to ten when the sixth arrives.
        EXPECT_EQ(p->capacity, i < 5 ? 5 : 10);
    }
    ORVAEASClose(p);
    close(fd);
    auto all = ReadAll();
    EXPECT_EQ(all.size(), 6u);
    EXPECT_EQ(all["n5"], "FFFFFF");

    // Two records named "x"; the later one is found.
    std::string rec1 = BE32(152) + BE32(1) + BE16(0) + "\x02" + std::string("x\0", 2) + Z(3);
    std::string rec2 = BE32(153) + BE32(1) + BE16(0) + "\x02" + std::string("x\0", 2) + Z(3);
    WriteFile("/vol/s/dup", Header(154, 152, 2, 2) + rec1 + rec2 + "12");
    fd = open("/vol/s/dup", O_RDWR | O_CLOEXEC);
    p = ORVAEASOpen(fd, ORVA_EAS_LOCK_READ);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(ORVAEASSearch(p, "x"), 1);
    EXPECT_EQ(ORVAEASSearch(p, "y"), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x2000u);
    // A write under the read lock is refused.
    EXPECT_EQ(ORVAEASWrite(p, "y", "1", 1, 0, 1), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0300u);
    ORVAEASClose(p);
    close(fd);
    // A bad descriptor gives the same error code as a name that is too long.
    EXPECT_EQ(ORVAEASOpen(-1, 0), nullptr);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
}

TEST(EAStream, FileCallsItAppleDouble)
{
    if (access("/usr/bin/file", X_OK) != 0) {
        GTEST_SKIP() << "file (Debian package file) is not installed";
    }
    Store({{"x", "hello"}, {"com.example.tag", "tagged"}});
    std::string out;
    // The -b option leaves the path out of the output, so a match comes from the detected type.
    ASSERT_EQ(RunProgram({"/usr/bin/file", "-b", kPath}, &out), 0);
    EXPECT_NE(out.find("AppleDouble"), std::string::npos) << out;
}

TEST(EAStream, LocksBetweenProcesses)
{
    Store({{"x", "hello"}});
    // A write lock in the child shuts out both kinds of lock in the parent, a read lock only the
    // write lock.
    for (int childLock : {ORVA_EAS_LOCK_WRITE, ORVA_EAS_LOCK_READ}) {
        int rgReady[2], rgDone[2];
        ASSERT_EQ(pipe(rgReady), 0);
        ASSERT_EQ(pipe(rgDone), 0);
        // Each side opens the file after the fork, so they share no open file description and the
        // lock is contested between two processes.
        pid_t pid = fork();
        if (pid == 0) {
            int fd = open(kPath, O_RDWR);
            ORVAEASTREAM *p = ORVAEASOpen(fd, childLock);
            // Sent after the open attempt, so once the parent has read 'y' the child is known to
            // hold its lock.
            char c = p != nullptr ? 'y' : 'n';
            (void)!write(rgReady[1], &c, 1);
            (void)!read(rgDone[0], &c, 1);  // until the parent is done
            // Leaves without running the exit handlers copied from the test program.
            _exit(0);
        }
        char c = 0;
        ASSERT_EQ(read(rgReady[0], &c, 1), 1);
        ASSERT_EQ(c, 'y');
        int fd = open(kPath, O_RDWR | O_CLOEXEC);
        OLIBCErrSet(0);
        ORVAEASTREAM *pWrite = ORVAEASOpen(fd, ORVA_EAS_LOCK_WRITE);
        EXPECT_EQ(pWrite, nullptr);
        EXPECT_EQ(OLIBCErrGet(), 0x0400u);
        // Uses the same descriptor as the refused write lock, so a failed open must leave that
        // descriptor usable.
        ORVAEASTREAM *pRead = ORVAEASOpen(fd, ORVA_EAS_LOCK_READ);
        EXPECT_EQ(pRead != nullptr, childLock == ORVA_EAS_LOCK_READ);
        if (pRead != nullptr) {
            EXPECT_EQ(ORVAEASClose(pRead), 0);
        }
        close(fd);
        (void)!write(rgDone[1], "g", 1);
        // The child has to be gone before the next round, or its lock would still be in the way.
        waitpid(pid, nullptr, 0);
        for (int fdPipe : {rgReady[0], rgReady[1], rgDone[0], rgDone[1]}) {
            close(fdPipe);
        }
    }
}

namespace {
const std::vector<std::pair<std::string, std::string>> kThree = {
    {"one", "first value"}, {"two", std::string(3000, 't')}, {"three", "3"}};
}

TEST(EAStream, FailedWritesKeepWhatWasStored)
{
    struct Case {
        const char *szWhat;
        FkOp op;
        // Which call of this kind fails, counted from 1; the fault is set anew before each write.
        unsigned nth;
        uint32_t err;
    } const cases[] = {
        {"EIO on header", FK_OP_WRITE, 1, 0x0B00},
        {"EIO on data", FK_OP_WRITE, 3, 0x0B00},
        {"EIO on fsync", FK_OP_FSYNC, 1, 0x2A00},
    };
    for (const Case &c : cases) {
        unlink(kPath);
        Store(kThree);
        int fd = OpenFd();
        ORVAEASTREAM *p = ORVAEASOpen(fd, ORVA_EAS_LOCK_WRITE);
        ASSERT_NE(p, nullptr);
        // One name to add and one to replace, both at position 1, so the failure is tried on a new
        // record and on a stored value.
        for (const char *szName : {"new", "two"}) {
            int id = FaultAdd(c.op, kPath, c.nth, EIO);
            EXPECT_EQ(ORVAEASWrite(p, szName, "XY", 2, 1, 1), -1) << c.szWhat << szName;
            EXPECT_EQ(OLIBCErrGet(), c.err) << c.szWhat;
            EXPECT_EQ(FaultHits(id), 1u);
            FaultClearAll();
            // ReadAll opens a read handle while p still holds the write lock, so this relies on
            // the lock not conflicting within one process.
            EXPECT_EQ(ReadAll(), (std::map<std::string, std::string>(kThree.begin(), kThree.end())))
                << c.szWhat << szName;
        }
        // The handle still works after the failure.
        EXPECT_EQ(ORVAEASWrite(p, "new", "XY", 2, 0, 1), 2);
        ORVAEASClose(p);
        close(fd);
        EXPECT_EQ(ReadAll().size(), 4u);
        EXPECT_EQ(ReadAll()["two"], std::string(3000, 't'));
    }

    // No memory for a new entry: the count stays.
    unlink(kPath);
    Store(kThree);
    int fd = OpenFd();
    ORVAEASTREAM *p = ORVAEASOpen(fd, ORVA_EAS_LOCK_WRITE);
    // Each round fails an allocation one step further on, until a write succeeds because the fault
    // is no longer reached.
    for (unsigned nth = 1; nth <= 3; ++nth) {
        FaultAdd(FK_OP_MALLOC, "", nth, ENOMEM);
        int rc = ORVAEASWrite(p, "new", "XY", 2, 0, 1);
        FaultClearAll();
        if (rc == 2) {
            break;  // past the last allocation
        }
        EXPECT_EQ(rc, -1);
        EXPECT_EQ(OLIBCErrGet(), 0x0200u);
        EXPECT_EQ(p->header[119], 3);
        // The table can have spare slots after the counted ones; the slot meant for the new entry
        // must be left without a name.
        if (p->capacity > 3) {
            EXPECT_EQ(p->pEntries[3].szName, nullptr);
        }
    }
    ORVAEASClose(p);
    close(fd);
}

TEST(EAStream, NoSpaceLeavesTheStoredAttributes)
{
    MountTmpfs("/vol/small", 0, "size=64k");
    const std::string kSmall = "/vol/small/f@OrvaEAStream";
    Store(kThree, kSmall);
    // Fill what is left of the file system.
    int fdFill = open("/vol/small/fill", O_WRONLY | O_CREAT, 0644);
    std::string block(4096, 'f');
    // Runs until a write stores nothing more, so the stream has no free space to grow into.
    while (write(fdFill, block.data(), block.size()) > 0) {
    }
    close(fdFill);
    int fd = open(kSmall.c_str(), O_RDWR | O_CLOEXEC);
    ORVAEASTREAM *p = ORVAEASOpen(fd, ORVA_EAS_LOCK_WRITE);
    ASSERT_NE(p, nullptr);
    // The stored file takes 120 + 52 + 3012 = 3184 bytes, so a value of 20000 bytes needs space
    // that the fill file has taken.
    std::string big(20000, 'B');
    EXPECT_EQ(ORVAEASWrite(p, "two", big.data(), big.size(), 0, 1), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0B00u);
    EXPECT_EQ(ORVAEASWrite(p, "big", big.data(), big.size(), 0, 1), -1);
    ORVAEASClose(p);
    close(fd);
    EXPECT_EQ(ReadAll(kSmall), (std::map<std::string, std::string>(kThree.begin(), kThree.end())));
}

TEST(EAStream, HostileHeadersAreRefused)
{
    Store({{"x", "hello"}, {"abcdefgh", "WXYZ"}});
    const std::string good = ReadFile(kPath);
    struct Case {
        const char *szWhat;
        // Where the bytes go over the good file; npos cuts off the last three bytes instead, from
        // 165 down to 162.
        size_t off;
        std::string bytes;
        // The open refuses only the impossible count; the other damage has to be caught by the
        // calls made on the handle.
        bool fOpens;
    } const cases[] = {
        {"data length 0xFFFFFFFF", 100, BE32(0xFFFFFFFF), true},
        {"data start below 120", 96, BE32(100), true},
        {"value offset past the end", 120, BE32(0x7FFFFFF0), true},
        {"value length past the end", 124, BE32(0xFFFFFFF0), true},
        {"count above the records", 118, BE16(40), false},
        {"values past the end of the file", std::string::npos, "", true},
    };
    // In 32 bits the first value's start 156 plus the length 0xFFFFFFF0 wraps to 140, which is
    // inside the 165-byte file, so a bounds check that wraps would let that case through.
    for (const Case &c : cases) {
        std::string bad = good;
        if (c.off == std::string::npos) {
            bad.resize(bad.size() - 3);
        } else {
            bad.replace(c.off, c.bytes.size(), c.bytes);
        }
        WriteFile(kPath, bad);
        int fd = open(kPath, O_RDWR | O_CLOEXEC);
        OLIBCErrSet(0);
        ORVAEASTREAM *p = ORVAEASOpen(fd, ORVA_EAS_LOCK_WRITE);
        ASSERT_EQ(p != nullptr, c.fOpens) << c.szWhat;
        if (p != nullptr) {
            EXPECT_EQ(ORVAEASWrite(p, "new", "1", 1, 0, 1), -1) << c.szWhat;
            EXPECT_EQ(ORVAEASWrite(p, "x", "1", 1, 0, 1), -1) << c.szWhat;
            char buf[64];
            EXPECT_EQ(ORVAEASUpdateEntry(p, 0, buf, sizeof(buf), 0), -1) << c.szWhat;
            ORVAEASClose(p);
        }
        // Covers both routes: the code set by the refused open, or the one from the last failed
        // call, which must survive ORVAEASClose.
        EXPECT_EQ(OLIBCErrGet(), 0x0A00u) << c.szWhat;
        close(fd);
        EXPECT_EQ(ReadFile(kPath), bad) << c.szWhat;
    }
}
