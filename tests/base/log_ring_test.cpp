// The event-log ring: a reference model of the drop rules, the documented
// edge cases, faults during a write, concurrent writers against size
// changes, and the open retries.
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "log_fixture.h"
#include "orva/base.h"
#include "orva/log_user.h"
#include "sandbox/harness.h"
#include "sandbox/sleep_harness.h"

using namespace orvatest;
using namespace logtest;

namespace {

// Drives the event-log library through its public calls, then checks the header offsets, the file
// size and the sentences of an export. A log is a 16-byte header, with the big-endian start and
// end offsets at bytes 8 and 12, followed by records that wrap back to offset 16 once the size
// limit is reached. Tests usually write the settings first, size records to the byte with ArgFor,
// and recognise the survivors by the tag before the dash. Where a wrapped, oversized or broken log
// is needed, the bytes are laid directly with the fixture's builders. RingModel predicts offsets
// and survivors for the random test.
const char *kSys = "/var/log/orvasys.log";
const char *kOut = "/tmp/export.txt";
// Being in the unnamed namespace, this name is found before the fixture's constant of the same
// name, which only a using directive brings in. The same holds for Rec100 below.
constexpr uint32_t kSentenceId = 0x11800603;  // "@1"

// Fixes the environment that ends up in records and exported lines, so sizes and texts can be
// computed in advance.
class LogRing : public ::testing::Test {
protected:
    void SetUp() override
    {
        PinZone();
        WriteEventsFiles();
        // This value is stored as the record's user field, and OwnRecordSize counts it as one
        // byte. Changing one without the other shifts every computed record size.
        setenv("USERNAME", "u", 1);
    }
};

// Replaces the whole settings file, so a key absent from the text counts as missing for the next
// write.
void Conf(const std::string &text)
{
    WriteFile("/etc/orvalog.conf", text, 0600);
}

// Bytes a record written by this program takes with argument 1 of cbArg
// bytes and no other argument.
size_t OwnRecordSize(size_t cbArg)
{
    // The 24 fixed bytes are the two-byte total and level, four-byte time, two name lengths,
    // four-byte id and four argument lengths: 2+2+4+2+2+4+8. The program name is the running test
    // binary's, so absolute sizes vary with its name and tests derive them from here.
    return 24 + strlen(program_invocation_short_name) + strlen("u") + cbArg;
}

// Gives an argument that makes the whole record exactly cbRecord bytes. cbRecord must be at least
// OwnRecordSize(0) or the unsigned subtraction wraps, and must leave room for the tag and its dash
// or resize cuts the tag short.
std::string ArgFor(size_t cbRecord, const std::string &tag)
{
    size_t cbArg = cbRecord - OwnRecordSize(0);
    std::string arg = tag + "-";
    arg.resize(cbArg, 'p');
    return arg;
}

// A failed export gives an empty list, just as an empty log does, so tests that must tell them
// apart check the export's return value or the syslog as well. Returning early also avoids reading
// an older export from the same path.
std::vector<std::string> Exported(const char *szLog = kSys)
{
    if (ORVALogFileExport(szLog, kOut, "enu") != 0) {
        return {};
    }
    return Sentences(ReadFile(kOut));
}

// Gives -1 when stat fails, which keeps a missing file distinct from an empty one.
off_t SizeOf(const char *szPath)
{
    struct stat st;
    return stat(szPath, &st) == 0 ? st.st_size : -1;
}

// ---- the reference model -------------------------------------------------
// The ring's rules over record offsets only: which record starts where,
// what the header says, and which records a reader finds.
class RingModel {
public:
    // The limit is signed 64-bit so that the room left can go negative instead of wrapping when
    // the end lies near or past the limit.
    explicit RingModel(int64_t limit) : m_limit(limit) {}
    uint32_t start = 16, end = 16;

    // Returns what the library call should report: true for a stored record, false for one that
    // does not fit even after dropping. A false result still leaves the dropped records gone.
    // There are two layouts: end at or after start means one contiguous run, and end before start
    // means the newest records sit at the front with the oldest behind them.
    bool Write(uint16_t cb, int seq)
    {
        // Two bytes stay reserved behind the end for the zero-length marker that a later wrap has
        // to write there. With a limit of 300 and an end of 216 the room is 82.
        auto room = [&] { return m_limit - static_cast<int64_t>(end) - 2; };
        if (end >= start) {
            // An empty ring whose end sits too far back starts over at the front. Without this, a
            // ring emptied at 216 under a limit of 300 could not take a 100-byte record, as there
            // is nothing left to drop.
            if (start == end && room() < cb && end != 16) {
                start = end = 16;
            }
            if (room() >= cb) {
                Put(end, cb, seq);
                end += cb;
                return true;
            }
            // The marker tells a reader that the old run stops here and continues at 16. It must
            // be placed before dropping begins, because it is also what stops the loop below.
            Put(end, 0, -1);
            int64_t freed = 0;
            // The freed space must exceed the record, not merely equal it: after a wrap, an end
            // equal to the start would read as an empty ring. A 100-byte record therefore drops
            // two 100-byte records, not one.
            while (freed <= cb) {
                int l = LenAt(start);
                // The start has reached the marker, so every record is gone and the space is still
                // too small. Start now equals end, which leaves a valid empty ring.
                if (l <= 0) {
                    return false;
                }
                start += l;
                freed += l;
            }
            Put(16, cb, seq);
            end = 16 + cb;
            return true;
        }
        // Wrapped layout: free space is the hole between the newest record's end and the oldest
        // record's start. With start 196 and end 116 the hole is 80, so a 100-byte record drops
        // the one at 196, and if that is 100 bytes long the hole becomes 180.
        int64_t gap = static_cast<int64_t>(start) - end;
        bool fUsedUp = false;
        while (gap <= cb) {
            int l = LenAt(start);
            if (l > 0) {
                start += l;
                gap += l;
                continue;
            }
            // The old tail can be used up once, after which the front run becomes the oldest.
            // Meeting the end of the records a second time means nothing is left to drop.
            if (fUsedUp) {
                return false;
            }
            fUsedUp = true;
            start = 16;
            int l16 = LenAt(16);
            if (l16 <= 0) {
                return false;
            }
            // With the tail gone, the front run starts at 16 and the new record may go straight
            // after it. If the room equals the record exactly, the loop condition still holds and
            // the record at 16 is dropped too.
            if (room() >= cb) {
                gap = room();
            } else {
                // No room behind the front run either, so it is closed with a marker and becomes
                // the new old run. Its first record is dropped at once to open a hole at 16, and
                // the loop goes on from there.
                Put(end, 0, -1);
                end = 16;
                start = 16 + static_cast<uint32_t>(l16);
                gap = l16;
            }
        }
        Put(end, cb, seq);
        end += cb;
        return true;
    }

    // Lists the surviving sequence numbers from oldest to newest, in the order an export should
    // show them. A wrapped ring is read from start to the marker, then from 16 to end.
    std::vector<int> Kept()
    {
        std::vector<int> seqs;
        uint32_t pos = start;
        auto run = [&](uint32_t limit) {
            for (int l; pos < limit && (l = LenAt(pos)) > 0; pos += static_cast<uint32_t>(l)) {
                seqs.push_back(m_slots[pos].second);
            }
        };
        if (start <= end) {
            run(end);
        } else {
            // No numeric limit applies to the old run; it stops at the marker or at the end of the
            // file, where LenAt gives a value that is not positive.
            run(UINT32_MAX);
            if (end != 16) {
                pos = 16;
                run(end);
            }
        }
        return seqs;
    }

private:
    // Length at off: -1 when unreadable (past the file), 0 for a marker.
    int LenAt(uint32_t off)
    {
        auto it = m_slots.find(off);
        if (it == m_slots.end()) {
            // A missing slot is expected only at the end of the file. Anywhere else the model has
            // followed an offset into the middle of a record, so the model itself is wrong and the
            // test fails here.
            EXPECT_GE(off + 2, m_size) << "model read inside a record at " << off;
            return -1;
        }
        return it->second.first;
    }
    // Stores a record or, with length 0, a marker, and forgets every slot whose bytes it overlaps,
    // as overwriting the file would. Writing 120 bytes at 16 covers 16 to 136, so a record that
    // began at 116 can no longer be found.
    void Put(uint32_t off, uint16_t cb, int seq)
    {
        uint32_t cbSpan = cb == 0 ? 2 : cb;
        for (auto it = m_slots.begin(); it != m_slots.end();) {
            uint32_t o = it->first;
            uint32_t e = o + (it->second.first == 0 ? 2 : it->second.first);
            it = o < off + cbSpan && off < e ? m_slots.erase(it) : std::next(it);
        }
        m_slots[off] = {cb, seq};
        // The size never shrinks, since wrapping overwrites bytes without cutting the file.
        m_size = std::max<int64_t>(m_size, off + cbSpan);
    }
    int64_t m_limit;
    int64_t m_size = 16;
    std::map<uint32_t, std::pair<uint16_t, int>> m_slots;
};

// Runs the library and the model side by side and compares return value, both offsets and
// surviving tags after each write, so a mismatch is reported at the write that caused it. Fixed
// seeds make a failure repeatable.
TEST_F(LogRing, RandomWritesKeepWhatTheModelKeeps)
{
    constexpr int64_t kLimit = 600;
    Conf("syslogfilesize_MAX\t=\t\"600\"\n");
    // Eight argument bytes are enough for the longest tag and its dash: "3:299-" takes six.
    const size_t cbMin = OwnRecordSize(8);
    for (unsigned seed : {1u, 2u, 3u}) {
        unlink(kSys);
        RingModel model(kLimit);
        std::mt19937 rng(seed);
        std::vector<std::string> tags;
        int nEqual = 0, nAbove = 0;
        for (int i = 0; i < 300; i++) {
            size_t cb = cbMin + rng() % 200;
            // Often ask for exactly the room left, or one byte less.
            int64_t room = model.end >= model.start ? kLimit - model.end - 2 : model.start - model.end;
            // Requiring one byte more than the minimum keeps the record large enough after the
            // optional subtraction. The boundary differs by layout: in a contiguous ring a record
            // equal to the room fits, while in a wrapped ring it forces another drop and only one
            // byte less fits.
            if (rng() % 3 == 0 && room >= static_cast<int64_t>(cbMin) + 1 && room < 260) {
                cb = static_cast<size_t>(room) - (rng() % 2);
                (static_cast<int64_t>(cb) == room ? nEqual : nAbove)++;
            }
            std::string tag = std::to_string(seed) + ":" + std::to_string(i);
            bool fModel = model.Write(static_cast<uint16_t>(cb), i);
            // The tag is kept even when the write is refused, so that a sequence number remains a
            // valid index into the list.
            tags.push_back(tag);
            int ret = ORVALogSet1(1, 1, kSentenceId, ArgFor(cb, tag).c_str(), nullptr, nullptr, nullptr);
            ASSERT_EQ(fModel ? 0 : -1, ret) << "seed " << seed << " write " << i;
            std::string file = ReadFile(kSys);
            ASSERT_LE(file.size(), static_cast<size_t>(kLimit));
            ASSERT_EQ(model.start, GetBe32(file, 8)) << "seed " << seed << " write " << i;
            ASSERT_EQ(model.end, GetBe32(file, 12)) << "seed " << seed << " write " << i;
            std::vector<std::string> want;
            for (int seq : model.Kept()) {
                want.push_back(tags[static_cast<size_t>(seq)]);
            }
            std::vector<std::string> got;
            for (const std::string &s : Exported()) {
                got.push_back(s.substr(0, s.find('-')));
            }
            ASSERT_EQ(want, got) << "seed " << seed << " write " << i;
        }
        // Makes sure the random choice really reached both boundary sizes; otherwise the test
        // could pass without trying them.
        EXPECT_GT(nEqual, 0);
        EXPECT_GT(nAbove, 0);
    }
}

// Pins the byte layout of one record, including the difference between a null argument, stored
// with length 0, and an empty string, stored as a single space.
TEST_F(LogRing, ArgumentsAreStoredAsTexts)
{
    setenv("USERNAME", "alice", 1);
    ASSERT_EQ(0, ORVALogSet1(1, 2, 0x11800602, nullptr, "", "a", nullptr));
    std::string file = ReadFile(kSys);
    // Taking everything after the header as the record also checks that a plain append leaves no
    // marker behind it.
    std::string rec = file.substr(16);
    std::string prog = program_invocation_short_name;
    ASSERT_EQ(24 + prog.size() + 5 + 2, rec.size());
    EXPECT_EQ(rec.size(), GetBe16(rec, 0));
    EXPECT_EQ(2, GetBe16(rec, 2));
    EXPECT_EQ(prog.size(), GetBe16(rec, 8));
    EXPECT_EQ(5, GetBe16(rec, 10));
    EXPECT_EQ(0x11800602u, GetBe32(rec, 12));
    EXPECT_EQ(0, GetBe16(rec, 16));
    EXPECT_EQ(1, GetBe16(rec, 18));
    EXPECT_EQ(1, GetBe16(rec, 20));
    EXPECT_EQ(0, GetBe16(rec, 22));
    EXPECT_EQ(prog + "alice a", rec.substr(24));
    EXPECT_EQ(0600u, FileMode(kSys));
}

TEST_F(LogRing, ClassTwoWritesTheSystemLogUnderItsLimit)
{
    Conf("syslogfile\t=\t\"/var/log/custom.log\"\nsyslogfilesize_MAX\t=\t\"300\"\n"
         "manlogfile\t=\t\"/var/log/man.log\"\nmanlogfilesize_MAX\t=\t\"100000\"\n");
    // Two records fit at most. m2 finds 82 bytes of room at 216, wraps and drops both m0 and m1;
    // m3 then goes in behind it at 116. m4 repeats the wrap and m5 follows it, which leaves m4 and
    // m5.
    for (int i = 0; i < 6; i++) {
        ASSERT_EQ(0, ORVALogSet1(2, 1, kSentenceId, ArgFor(100, "m" + std::to_string(i)).c_str(), nullptr, nullptr,
                                 nullptr));
    }
    EXPECT_FALSE(FileExists("/var/log/man.log"));
    EXPECT_LE(SizeOf("/var/log/custom.log"), 300);
    EXPECT_EQ((std::vector<std::string>{"m4", "m5"}), [] {
        std::vector<std::string> v;
        for (const std::string &s : Exported("/var/log/custom.log")) {
            v.push_back(s.substr(0, s.find('-')));
        }
        return v;
    }());
}

// A class whose size key is absent is not trimmed, even with a file of 70000 bytes, and its record
// still goes in at the header's end offset.
TEST_F(LogRing, MissingSizeKeyRunsNoSizeChange)
{
    Conf("syslogfilesize_MAX\t=\t\"65536\"\n");
    std::string rec = RecordBytes({.id = kSentenceId, .a1 = "old"});
    std::string file = Header(16, 16 + static_cast<uint32_t>(rec.size())) + rec;
    // Everything past the end offset is filler, so a reader or writer that went by the file size
    // instead of the header would meet these bytes.
    file.resize(70000, 'G');
    WriteFile("/var/log/orvaconn.log", file, 0600);
    size_t m = SyslogMark();
    ASSERT_EQ(0, ORVALogSet1(3, 1, kSentenceId, "new", nullptr, nullptr, nullptr));
    EXPECT_EQ(70000, SizeOf("/var/log/orvaconn.log"));
    EXPECT_EQ((std::vector<std::string>{"old", "new"}), Exported("/var/log/orvaconn.log"));
    EXPECT_TRUE(SyslogHas(m, "ORVA : log file /etc/orvalog.conf opened"));
}

TEST_F(LogRing, SizeValuesThatAreNoDecimal32BitNumberCountAsMissing)
{
    std::string rec = RecordBytes({.id = kSentenceId, .a1 = "old"});
    std::string file = Header(16, 16 + static_cast<uint32_t>(rec.size())) + rec;
    file.resize(70000, 'G');
    // 4294968296 is 2^32 + 1000, so a parser that kept just the low 32 bits would see 1000 and
    // trim the file. The other values catch parsers that accept a numeric prefix or a sign.
    for (const char *szValue : {"1000x", "4294968296", "-1000", "x"}) {
        Conf(std::string("connlogfilesize_MAX\t=\t\"") + szValue + "\"\n");
        WriteFile("/var/log/orvaconn.log", file, 0600);
        ASSERT_EQ(0, ORVALogSet1(3, 1, kSentenceId, "new", nullptr, nullptr, nullptr)) << szValue;
        EXPECT_EQ(70000, SizeOf("/var/log/orvaconn.log")) << szValue;
    }
    Conf("connlogfilesize_MAX\t=\t\"1000\"\n");
    WriteFile("/var/log/orvaconn.log", file, 0600);
    ASSERT_EQ(0, ORVALogSet1(3, 1, kSentenceId, "new", nullptr, nullptr, nullptr));
    // The excess counts the bytes past the end too: the one record goes.
    EXPECT_LE(SizeOf("/var/log/orvaconn.log"), 1000);
    EXPECT_EQ((std::vector<std::string>{"new"}), Exported("/var/log/orvaconn.log"));
}

TEST_F(LogRing, FirstWriteCreatesTheSettingsAndTheNextTrimsToThem)
{
    // A log of 100000 bytes: within the built-in 131072, beyond the 65536
    // the new settings file gives.
    std::string area;
    // Stops at 99 records of 1000 bytes, giving a file of 99016 bytes with its header.
    for (int i = 0; area.size() + 1000 <= 100000 - 16; i++) {
        std::string a = "r" + std::to_string(i) + "-";
        a.resize(1000 - 33, 'x');
        area += RecordBytes({.id = kSentenceId, .a1 = a});
    }
    WriteFile(kSys, Header(16, 16 + static_cast<uint32_t>(area.size())) + area, 0600);
    off_t before = SizeOf(kSys);
    ASSERT_EQ(0, ORVALogSet1(1, 1, kSentenceId, "first", nullptr, nullptr, nullptr));
    EXPECT_TRUE(FileExists("/etc/orvalog.conf"));
    EXPECT_GT(SizeOf(kSys), before);  // not trimmed: appended under 131072
    ASSERT_EQ(0, ORVALogSet1(1, 1, kSentenceId, "second", nullptr, nullptr, nullptr));
    // The bound leaves space for one more record on top of the limit, because the new record may
    // be added after the trim; 6 is the length of "second".
    EXPECT_LE(SizeOf(kSys), 65536 + static_cast<off_t>(OwnRecordSize(6)));
    std::vector<std::string> got = Exported();
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ("first", got[got.size() - 2]);
    EXPECT_EQ("second", got.back());
    EXPECT_EQ(0600u, FileMode(kSys));
}

// The settings file as the first record makes it.
const char kMadeConf[] = "syslogfile\t=\t\"/var/log/orvasys.log\"\n"
                         "syslogfilesize_MAX\t=\t\"65536\"\n"
                         "manlogfile\t=\t\"/var/log/orvaman1.log\"\n"
                         "manlogfilesize_MAX\t=\t\"65536\"\n"
                         "connlogfile\t=\t\"/var/log/orvaconn.log\"\n"
                         "connlogfilesize_MAX\t=\t\"65536\"\n"
                         "bkplogfile\t=\t\"/var/log/orvabackup.log\"\n"
                         "bkplogfilesize_MAX\t=\t\"65536\"\n"
                         "copylogfile\t=\t\"/var/log/orvacopy.log\"\n"
                         "copylogfilesize_MAX\t=\t\"65536\"\n"
                         "netbkplogfile\t=\t\"/var/log/orvanetbkp.log\"\n"
                         "netbkplogfilesize_MAX\t=\t\"65536\"\n"
                         "surlogfile\t=\t\"/var/log/orvasur.log\"\n"
                         "surlogfilesize_MAX\t=\t\"65536\"\n";

// A settings file that holds none of its keys (left empty by a cut, or
// holding other lines only) counts as missing: the next record makes it
// again. One key of any class is enough to keep it.
TEST_F(LogRing, SettingsFileWithoutAnyKeyIsMadeAgain)
{
    const struct {
        const char *szText;
        bool fMade;
    } cases[] = {
        {"", true},
        {"# event logs\n", true},
        {"mailfile\t=\t\"/var/log/orvamail.log\"\n", true},
        {"syslogfile=\n", true},
        {"surlogfilesize_MAX\t=\t\"70000\"\n", false},
        {"# event logs\nnetbkplogfile=\"/var/log/nb.log\"\n", false},
    };
    for (const auto &c : cases) {
        Conf(c.szText);
        ASSERT_EQ(0, ORVALogSet1(3, 1, kSentenceId, "x", nullptr, nullptr, nullptr)) << c.szText;
        // The kept cases compare the full text, so adding missing keys to an existing file would
        // fail as well. The key with nothing after its equals sign is among those made again.
        EXPECT_EQ(ReadFile("/etc/orvalog.conf"), c.fMade ? kMadeConf : c.szText);
        EXPECT_EQ(FileMode("/etc/orvalog.conf"), 0600u) << c.szText;
    }
}

// The first record's settings file reaches its name whole: a write that
// fails part-way leaves no file (not an empty one that would count as the
// settings), and the next record makes it.
TEST_F(LogRing, SettingsFileThatFailsWhileMadeIsNotLeftHalf)
{
    for (FkOp op : {FK_OP_FLUSH, FK_OP_FSYNC, FK_OP_RENAME}) {
        unlink("/etc/orvalog.conf");
        // The trailing star also covers a temporary name beginning with the final one, which is
        // where the flush, fsync and rename faults have to strike.
        int id = FaultAdd(op, "/etc/orvalog.conf*", 1, EIO);
        EXPECT_EQ(-1, ORVALogSet1(3, 1, kSentenceId, "x", nullptr, nullptr, nullptr)) << op;
        EXPECT_EQ(FaultHits(id), 1u) << op;
        FaultClearAll();
        EXPECT_FALSE(FileExists("/etc/orvalog.conf")) << op;
        ASSERT_EQ(0, ORVALogSet1(3, 1, kSentenceId, "x", nullptr, nullptr, nullptr)) << op;
        EXPECT_EQ(ReadFile("/etc/orvalog.conf"), kMadeConf) << op;
        EXPECT_EQ(FileMode("/etc/orvalog.conf"), 0600u) << op;
    }
}

// The first argument of the trim is the number of bytes to give up, rounded up to whole records.
// Asking for 50 drops the 100-byte record and leaves the 300-byte one intact, moving the end from
// 516 to 416.
TEST_F(LogRing, TrimKeepsALongRecordWhole)
{
    std::string rA = RecordBytes({.id = kSentenceId, .a1 = std::string(100 - 33, 'a')});
    std::string rB = RecordBytes({.id = kSentenceId, .a1 = std::string(300 - 33, 'b')});
    std::string rC = RecordBytes({.id = kSentenceId, .a1 = std::string(100 - 33, 'c')});
    ASSERT_EQ(300u, rB.size());
    WriteFile(kSys, Header(16, 16 + 500) + rA + rB + rC, 0600);
    mode_t old = umask(022);
    ASSERT_EQ(0, ORVALogTrim(50, kSys));
    // Setting the mask back returns the one in force, which proves the trim left the caller's mask
    // unchanged.
    EXPECT_EQ(022u, umask(old));
    std::string file = ReadFile(kSys);
    EXPECT_EQ(Header(16, 16 + 400) + rB + rC, file);
    EXPECT_EQ(0600u, FileMode(kSys));
}

TEST_F(LogRing, TrimOfAWrappedLogKeepsNewerRecordsInOrder)
{
    std::string n1 = RecordBytes({.id = kSentenceId, .a1 = "n1"});
    std::string o1 = RecordBytes({.id = kSentenceId, .a1 = "o1"});
    std::string o2 = RecordBytes({.id = kSentenceId, .a1 = "o2"});
    // Each record is 35 bytes, so the newest ends at 51 and the oldest starts at 61, with ten
    // filler bytes in the hole. The trim drops o1 and rewrites the rest as one contiguous run from
    // 16 to 86.
    uint32_t start = 16 + static_cast<uint32_t>(n1.size()) + 10;
    WriteFile(kSys, Header(start, 16 + static_cast<uint32_t>(n1.size())) + n1 + std::string(10, 'F') + o1 + o2 + kMarker,
              0600);
    ASSERT_EQ(0, ORVALogTrim(1, kSys));
    EXPECT_EQ(Header(16, 16 + static_cast<uint32_t>(o2.size() + n1.size())) + o2 + n1, ReadFile(kSys));
}

// Class 4 is refused silently, while 0 and 9 are also reported to the syslog. None of them gets as
// far as creating the settings file.
TEST_F(LogRing, ClassesWithoutAFile)
{
    size_t m = SyslogMark();
    EXPECT_EQ(-1, ORVALogSet1(4, 1, kSentenceId, "x", nullptr, nullptr, nullptr));
    EXPECT_FALSE(SyslogHas(m, "logclass error!"));
    for (int c : {0, 9}) {
        size_t m2 = SyslogMark();
        EXPECT_EQ(-1, ORVALogSet1(c, 1, kSentenceId, "x", nullptr, nullptr, nullptr));
        EXPECT_TRUE(SyslogHas(m2, "logclass error!")) << c;
    }
    EXPECT_FALSE(FileExists("/etc/orvalog.conf"));
}

TEST_F(LogRing, RemovedSizeKeyStopsTheFileGrowing)
{
    const char *szConn = "/var/log/orvaconn.log";
    Conf("connlogfilesize_MAX\t=\t\"70000\"\n");
    for (int i = 0; i < 13; i++) {
        ASSERT_EQ(0, ORVALogSet1(3, 1, kSentenceId, ArgFor(5100, "k" + std::to_string(i)).c_str(), nullptr, nullptr,
                                 nullptr));
    }
    ASSERT_EQ(16 + 13 * 5100, SizeOf(szConn));
    // Back to the built-in 65536, below the end, with no trim.
    Conf("connlogfile\t=\t\"/var/log/orvaconn.log\"\n");
    for (int i = 13; i < 20; i++) {
        ASSERT_EQ(0, ORVALogSet1(3, 1, kSentenceId, ArgFor(5100, "k" + std::to_string(i)).c_str(), nullptr, nullptr,
                                 nullptr));
        // The thirteen records end at 66316, already past the lower limit, so the next write wraps
        // there. The two extra bytes are the marker, the only growth allowed.
        EXPECT_LE(SizeOf(szConn), 16 + 13 * 5100 + 2) << i;
    }
    std::vector<std::string> got;
    for (const std::string &s : Exported(szConn)) {
        got.push_back(s.substr(0, s.find('-')));
    }
    ASSERT_FALSE(got.empty());
    EXPECT_EQ("k19", got.back());
    // Drops take the oldest first, so the survivors must be consecutive; a jump would mean a
    // record was lost or overwritten in the middle.
    for (size_t i = 1; i < got.size(); i++) {
        EXPECT_EQ(std::stoi(got[i - 1].substr(1)) + 1, std::stoi(got[i].substr(1)));
    }
}

// The total length is a two-byte field, so 65535 is the largest record. Two arguments of 40000
// each fit their own length fields but not the total, while 70000 does not fit even its own.
TEST_F(LogRing, RecordsPastTheLengthFieldAreRefused)
{
    ASSERT_EQ(0, ORVALogSet1(1, 1, kSentenceId, "kept", nullptr, nullptr, nullptr));
    std::string before = ReadFile(kSys);
    std::string big(40000, 'b');
    size_t m = SyslogMark();
    EXPECT_EQ(-1, ORVALogSet1(1, 1, kSentenceId, big.c_str(), big.c_str(), nullptr, nullptr));
    EXPECT_EQ(-1, ORVALogSet1(1, 1, kSentenceId, std::string(70000, 'c').c_str(), nullptr, nullptr, nullptr));
    EXPECT_TRUE(SyslogHas(m, "log_record_write_named:<digits> <any>"));
    EXPECT_EQ(before, ReadFile(kSys));
    // A non-null start value makes it visible that the failed build resets the pointer.
    unsigned char *p = reinterpret_cast<unsigned char *>(1);
    EXPECT_EQ(0u, ORVALogRecordBuild(&p, 1, kSentenceId, big.c_str(), big.c_str(), "", ""));
    EXPECT_EQ(nullptr, p);
    // The largest record that fits is stored.
    std::string fit(65535 - OwnRecordSize(0), 'f');
    // The default limit of 65536 leaves 65518 bytes after the header and the marker's two bytes,
    // too few for this record, so the limit is raised first.
    Conf("syslogfilesize_MAX\t=\t\"200000\"\n");
    EXPECT_EQ(0, ORVALogSet1(1, 1, kSentenceId, fit.c_str(), nullptr, nullptr, nullptr));
    // The offset works out to the old file size, which is where the appended record begins.
    EXPECT_EQ(65535u, GetBe16(ReadFile(kSys), 16 + static_cast<uint32_t>(before.size()) - 16));
}

TEST_F(LogRing, RecordLongerThanTheRingEmptiesItAndTheNextStartsAgain)
{
    Conf("syslogfilesize_MAX\t=\t\"300\"\n");
    ASSERT_EQ(0, ORVALogSet1(1, 1, kSentenceId, ArgFor(200, "a").c_str(), nullptr, nullptr, nullptr));
    // A limit of 300 leaves at most 282 bytes for a record. The 290-byte write drops the only
    // record, meets the marker at 216 and fails, leaving start and end both at 216.
    EXPECT_EQ(-1, ORVALogSet1(1, 1, kSentenceId, ArgFor(290, "b").c_str(), nullptr, nullptr, nullptr));
    std::string file = ReadFile(kSys);
    EXPECT_EQ(216u, GetBe32(file, 8));
    EXPECT_EQ(216u, GetBe32(file, 12));
    EXPECT_EQ(std::vector<std::string>{}, Exported());
    // Empty, and no room after its end: it starts again at 16.
    ASSERT_EQ(0, ORVALogSet1(1, 1, kSentenceId, ArgFor(100, "c").c_str(), nullptr, nullptr, nullptr));
    file = ReadFile(kSys);
    EXPECT_EQ(16u, GetBe32(file, 8));
    EXPECT_EQ(116u, GetBe32(file, 12));
    ASSERT_EQ(1u, Exported().size());
}

// Records of exactly 100 bytes laid by hand (prog "prog", user "alice").
std::string Rec100(const std::string &tag)
{
    std::string a = tag + "-";
    a.resize(100 - 33, 'p');
    return RecordBytes({.id = kSentenceId, .a1 = a});
}

// Fails each write and each fsync of a call in turn and checks that the log can still be exported.
// A failed call may cost old records but must not expose the new one or part of it.
TEST_F(LogRing, FaultsDuringAWriteLeaveWholeRecords)
{
    Conf("syslogfilesize_MAX\t=\t\"400\"\n");
    struct Scenario {
        const char *szName;
        std::string file;
        // With a limit of 400, an end of 216 leaves 182 bytes and the record is appended; an end
        // of 316 leaves 82 and forces a wrap. In the third log the hole from 116 to 196 is 80
        // bytes, so the start must move past r2 first.
        std::vector<std::string> before;
    } scenarios[] = {
        {"append", Header(16, 216) + Rec100("r1") + Rec100("r2"), {"r1", "r2"}},
        {"wrap", Header(16, 316) + Rec100("r1") + Rec100("r2") + Rec100("r3"), {"r1", "r2", "r3"}},
        {"start update",
         Header(196, 116) + Rec100("r4") + std::string(80, 'F') + Rec100("r2") + Rec100("r3") + kMarker,
         {"r2", "r3", "r4"}},
    };
    for (const Scenario &sc : scenarios) {
        for (FkOp op : {FK_OP_WRITE, FK_OP_FSYNC}) {
            // The fault moves one operation further on each round, over a freshly laid log. A
            // round without a hit means the call has fewer such operations, so it must succeed and
            // the loop ends; the bound of 20 guards against looping forever.
            for (unsigned nth = 1;; nth++) {
                ASSERT_LT(nth, 20u);
                WriteFile(kSys, sc.file, 0600);
                int id = FaultAdd(op, kSys, nth);
                int ret = ORVALogSet1(1, 1, kSentenceId, ArgFor(100, "new").c_str(), nullptr, nullptr, nullptr);
                unsigned hits = FaultHits(id);
                FaultClearAll();
                std::string where = std::string(sc.szName) + (op == FK_OP_WRITE ? " write " : " fsync ") +
                                    std::to_string(nth);
                size_t m = SyslogMark();
                std::vector<std::string> got;
                for (const std::string &s : Exported()) {
                    got.push_back(s.substr(0, s.find('-')));
                }
                EXPECT_FALSE(SyslogHas(m, "Log format error line<digits>")) << where;
                EXPECT_FALSE(SyslogHas(m, "Can not get the log<any>")) << where;
                if (hits == 0) {
                    EXPECT_EQ(0, ret) << where;
                    ASSERT_FALSE(got.empty());
                    EXPECT_EQ("new", got.back()) << where;
                    EXPECT_GT(nth, 1u) << where;
                    break;
                }
                EXPECT_EQ(-1, ret) << where;
                // What is left is the earlier records less some of the oldest.
                ASSERT_LE(got.size(), sc.before.size()) << where;
                // Compares with the tail of the earlier list, because only the oldest records may
                // be missing.
                EXPECT_TRUE(std::equal(got.begin(), got.end(), sc.before.end() - static_cast<long>(got.size())))
                    << where;
            }
        }
    }
}

// A trim renames a new file over the log, so a writer still holding the old one would put its
// record where nobody reads it. That would show as a gap in that writer's sequence, or as a
// missing last number.
TEST_F(LogRing, ConcurrentWritersAndSizeChangesLoseNoRecordToAReplacedFile)
{
    constexpr int kEach = 8;
    Conf("syslogfilesize_MAX\t=\t\"131072\"\n");
    pid_t pids[2];
    for (int w = 0; w < 2; w++) {
        pids[w] = fork();
        ASSERT_GE(pids[w], 0);
        if (pids[w] == 0) {
            int nFailed = 0;
            for (int i = 0; i < kEach; i++) {
                std::string tag = "w" + std::to_string(w) + "." + std::to_string(i);
                nFailed += ORVALogSet1(1, 1, kSentenceId, ArgFor(120, tag).c_str(), nullptr, nullptr, nullptr) != 0;
                usleep(20000);
            }
            // Leaves the child without running the test framework's teardown, and passes the
            // number of failed writes to the parent as the exit status.
            _exit(nFailed);
        }
    }
    // Lower and raise the limit while they write: every lowering trims.
    for (int i = 0; i < 12; i++) {
        Conf(i % 2 == 0 ? "syslogfilesize_MAX\t=\t\"1500\"\n" : "syslogfilesize_MAX\t=\t\"131072\"\n");
        usleep(60000);
    }
    for (pid_t pid : pids) {
        int status;
        ASSERT_EQ(pid, waitpid(pid, &status, 0));
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(0, WEXITSTATUS(status));
    }
    std::map<int, std::vector<int>> byWriter;
    for (const std::string &s : Exported()) {
        std::string tag = s.substr(0, s.find('-'));
        // A tag such as "w1.5" holds the writer's digit at index 1 and the sequence number from
        // index 3, so writer numbers must stay single digits.
        byWriter[tag[1] - '0'].push_back(std::stoi(tag.substr(3)));
    }
    for (int w = 0; w < 2; w++) {
        const std::vector<int> &seqs = byWriter[w];
        ASSERT_FALSE(seqs.empty()) << "writer " << w;
        EXPECT_EQ(kEach - 1, seqs.back()) << "writer " << w;
        for (size_t i = 1; i < seqs.size(); i++) {
            EXPECT_EQ(seqs[i - 1] + 1, seqs[i]) << "writer " << w << " gap";
        }
    }
}

TEST_F(LogRing, WriterWaitingThroughATrimWritesToTheNewFile)
{
    Conf("syslogfilesize_MAX\t=\t\"131072\"\n");
    WriteFile(kSys, Header(16, 216) + Rec100("r1") + Rec100("r2"), 0600);
    // Hold the log's lock so that the writer waits, then let a trim in
    // while it sleeps before its retry.
    int fd = open(kSys, O_RDONLY);
    ASSERT_EQ(0, flock(fd, LOCK_EX));
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        _exit(ORVALogSet1(1, 1, kSentenceId, "late", nullptr, nullptr, nullptr) == 0 ? 0 : 1);
    }
    usleep(300000);
    // The explicit unlock matters: the child inherited this descriptor across the fork, and
    // closing the parent's copy alone would leave the lock held.
    flock(fd, LOCK_UN);
    close(fd);
    ASSERT_EQ(0, ORVALogTrim(1, kSys));
    int status;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    EXPECT_EQ(0, WEXITSTATUS(status));
    std::vector<std::string> got;
    for (const std::string &s : Exported()) {
        got.push_back(s.substr(0, s.find('-')));
    }
    // The trim by one byte drops r1 whichever side goes first, and "late" must be in the file that
    // now bears the name.
    EXPECT_EQ((std::vector<std::string>{"r2", "late"}), got);
}

// The file is 116 bytes long, so the cases put the start inside the header, the end or the start
// past the file, or both at zero. An export refuses such a log, and the next write begins a new
// ring at 16, giving up the old record.
TEST_F(LogRing, OffsetsOutsideTheFileCountAsUnreadable)
{
    std::string rec = Rec100("r1");
    struct Case {
        uint32_t start, end;
    } cases[] = {{8, 116}, {16, 5000}, {5000, 116}, {0, 0}};
    for (const Case &c : cases) {
        WriteFile(kSys, Header(c.start, c.end) + rec, 0600);
        EXPECT_EQ(-1, ORVALogFileExport(kSys, kOut, "enu")) << c.start << "," << c.end;
        ASSERT_EQ(0, ORVALogSet1(1, 1, kSentenceId, "new", nullptr, nullptr, nullptr));
        std::string file = ReadFile(kSys);
        EXPECT_EQ(16u, GetBe32(file, 8));
        EXPECT_EQ(16u + OwnRecordSize(3), GetBe32(file, 12));
        EXPECT_EQ((std::vector<std::string>{"new"}), Exported()) << c.start << "," << c.end;
    }
}

TEST_F(LogRing, FailedHeaderWritesAreLogged)
{
    const char *szLines[] = {"sdk/orvalog1: line 99", "sdk/orvalog1: line 104", "sdk/orvalog1: line 110"};
    for (unsigned nth = 1; nth <= 3; nth++) {
        // Removing the log makes each round write the header of a new file, so the first, second
        // and third write fail in turn, each with its own syslog text.
        unlink(kSys);
        size_t m = SyslogMark();
        FaultAdd(FK_OP_WRITE, kSys, nth);
        EXPECT_EQ(-1, ORVALogSet1(1, 1, kSentenceId, "x", nullptr, nullptr, nullptr));
        FaultClearAll();
        EXPECT_TRUE(SyslogHas(m, szLines[nth - 1]));
    }
}

TEST_F(LogRing, FailedTrimLeavesTheLogAsItWas)
{
    std::string file = Header(16, 316) + Rec100("r1") + Rec100("r2") + Rec100("r3");
    for (FkOp op : {FK_OP_WRITE, FK_OP_FSYNC, FK_OP_RENAME}) {
        WriteFile(kSys, file, 0600);
        // The pattern matches names that extend the log's own name, so the faults hit the
        // replacement file and not the log itself.
        FaultAdd(op, std::string(kSys) + ".*", 1);
        EXPECT_EQ(-1, ORVALogTrim(150, kSys)) << op;
        FaultClearAll();
        EXPECT_EQ(file, ReadFile(kSys)) << op;
        // The last grep exits with 1 when it finds nothing, so 1 means no partly written
        // replacement was left beside the log. The shift takes the exit code out of the wait
        // status.
        EXPECT_EQ(1, RunProgram({"/bin/sh", "-c", "ls /var/log | grep -v '^orvasys.log$' | grep orvasys"}) >> 8);
    }
    WriteFile(kSys, file, 0600);
    ASSERT_EQ(0, ORVALogTrim(150, kSys));
    EXPECT_EQ(Header(16, 116) + Rec100("r3"), ReadFile(kSys));
}

TEST_F(LogRing, OpenIsRetriedTenTimesASecondApart)
{
    const char *szLog = "/var/log/retry.log";
    FaultAdd(FK_OP_OPEN, szLog, 1, EACCES, 0);
    size_t m = SyslogMark();
    // The pauses between the tries are recorded and skipped.
    SleepSwitch(true);
    EXPECT_EQ(-1, ORVALogRecordWrite(szLog, 1, kSentenceId, "x", "", "", ""));
    const std::vector<SkippedSleep> sleeps = SkippedSleeps();
    // Sleeping and faults are restored before the first assertion that can end the test, so a
    // failure does not carry them into later tests.
    SleepSwitch(false);
    FaultClearAll();
    // Ten pauses for ten tries: the last failed try is also followed by a pause before the call
    // gives up.
    ASSERT_EQ(sleeps.size(), 10u);
    for (const SkippedSleep &s : sleeps) {
        EXPECT_EQ(s.ms, 1000u);
    }
    std::vector<std::string> want;
    for (int i = 0; i < 10; i++) {
        want.push_back("count=" + std::to_string(i) + ", errno=13/Permission denied");
    }
    want.push_back("logfile /var/log/retry.log open error while writing!");
    std::vector<std::string> got;
    for (const std::string &t : SyslogTextsSince(m)) {
        if (t.rfind("count=", 0) == 0 || t.rfind("logfile ", 0) == 0) {
            got.push_back(t);
        }
    }
    EXPECT_EQ(want, got);
}

}  // namespace
