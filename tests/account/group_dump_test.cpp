// Writing "/etc/group" and "/etc/group_desc" from the group database.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "group_test_util.h"
#include "orva/group_dump.h"
#include "sandbox/after_call_harness.h"
#include "sandbox/disk_harness.h"

using namespace orvatest;
using namespace accounttest;
using namespace grouptest;

namespace {

ORVAGROUP *Group(const char *szName, uint32_t gid, std::vector<const char *> members)
{
    members.push_back(nullptr);
    ORVAGROUP *pGroup = nullptr;
    EXPECT_EQ(ORVAGroupAlloc2(&pGroup, szName, gid, const_cast<char **>(members.data())), 0);
    return pGroup;
}

void SetRaw(OLIBBDB *pDb, const std::string &key, const std::string &value)
{
    ASSERT_EQ(OLIBCBdbSet(pDb, key.c_str(), key.size() + 1, value.c_str(), value.size() + 1), 0) << key;
}

const char *const kLive[] = {"/etc/group", "/etc/group_desc"};

}  // namespace

TEST(GroupDump, OrderIndexLineAndKinds)
{
    SetUpGroups();
    chmod("/etc/group", 0640);
    unlink("/etc/group_desc");
    WriteFile("/etc/group_desc", "staff:Staff of the office\nusers:System default group\n", 0644);
    ORVAGROUPDB *pDb = ORVAGroupDBOpen();
    ASSERT_NE(pDb, nullptr);
    // Stored after staff (65537), written before it.
    ORVAGROUP *pGroup = Group("second", 65536, {"bob"});
    ASSERT_EQ(ORVAGroupDBSet(pDb, nullptr, 0, pGroup), 0);
    ORVAGroupFree(pGroup);
    ASSERT_EQ(OLIBCBdbNumberSet(pDb->pGRPGID, "#CURRENT_GID", 12, 65538), 0);
    // Domain groups, with and without a gid record, are in neither file.
    SetRaw(pDb->pGRPName, "CORP\\DOM", "CORP\\dom:x:-1:");
    SetRaw(pDb->pGRPGID, "0000000000070000", "CORP\\DOM");
    unlink("/etc/group_desc");  // a new file: 0644 whatever the mask

    const mode_t old = umask(0);
    const int ret = ORVAGroupDBDump(pDb);
    umask(old);
    ASSERT_EQ(ret, 0);
    const std::string group =
        "#$_@GID__INDEX@_$65538$\n"
        "root:x:0:\n"
        "users:x:100:alice,bob\n"
        "administrators:x:101:\n"
        "http:x:102:\n"
        "second:x:65536:bob\n"
        "staff:x:65537:alice,bob\n";
    EXPECT_EQ(ReadFile("/etc/group"), group);
    EXPECT_EQ(ReadFile("/etc/group_desc"), "users:System default group\nstaff:Staff of the office\n");
    EXPECT_EQ(FileMode("/etc/group"), 0640u);
    EXPECT_EQ(FileMode("/etc/group_desc"), 0644u);
    EXPECT_FALSE(FileExists("/etc/group_tmp"));
    EXPECT_FALSE(FileExists("/etc/group_desc.tmp"));
    // The database counts the dumped files as its own.
    EXPECT_EQ(ORVAGroupDBCheckAndRebuild(&pDb), 0);
    ORVAGroupDBClose(pDb);

    // The C library's files source reads the groups as dumped; the index
    // line is a comment to it.
    WriteFile("/etc/nsswitch.conf", "passwd: files\ngroup: files\nshadow: files\n", 0644);
    std::string all;
    ASSERT_EQ(RunProgram({"/usr/bin/getent", "group"}, &all), 0);
    EXPECT_EQ(all, group.substr(group.find('\n') + 1));
    std::string one;
    ASSERT_EQ(RunProgram({"/usr/bin/getent", "group", "second"}, &one), 0);
    EXPECT_EQ(one, "second:x:65536:bob\n");
}

TEST(GroupDump, FailuresLeaveTheLiveFiles)
{
    struct Case {
        const char *szWhat;
        std::function<int(ORVAGROUPDB *)> fail;  // a fault id, or -1
        uint32_t err;
    } const cases[] = {
        {"a gid record without its name record",
         [](ORVAGROUPDB *pDb) {
             SetRaw(pDb->pGRPGID, "0000000000065600", "GHOST");
             return -1;
         },
         0x2000},
        {"disk full at the flush",
         [](ORVAGROUPDB *) { return FaultAdd(FK_OP_FLUSH, "/etc/group_tmp", 1, ENOSPC); }, 0x2900},
        {"failed sync", [](ORVAGROUPDB *) { return FaultAdd(FK_OP_FSYNC, "/etc/group_desc.tmp", 1, EIO); }, 0x0B00},
    };
    for (const Case &c : cases) {
        SetUpGroups();
        ORVAGROUPDB *pDb = ORVAGroupDBOpen();
        ASSERT_NE(pDb, nullptr);
        std::vector<std::string> bytes;
        std::vector<ino_t> inodes;
        for (const char *szLive : kLive) {
            bytes.push_back(ReadFile(szLive));
            inodes.push_back(InodeOf(szLive));
        }
        const int fault = c.fail(pDb);
        OLIBCErrSet(0);
        EXPECT_EQ(ORVAGroupDBDump(pDb), -1) << c.szWhat;
        EXPECT_EQ(OLIBCErrGet(), c.err) << c.szWhat;
        if (fault >= 0) {
            EXPECT_EQ(FaultHits(fault), 1u) << c.szWhat;
        }
        FaultClearAll();
        for (int i = 0; i < 2; i++) {
            EXPECT_EQ(ReadFile(kLive[i]), bytes[i]) << c.szWhat;
            EXPECT_EQ(InodeOf(kLive[i]), inodes[i]) << c.szWhat;
        }
        ORVAGroupDBClose(pDb);
    }
    const size_t mark = SyslogMark();
    EXPECT_EQ(ORVAGroupDBDump(nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_TRUE(SyslogHas(mark, "group_db_dump:<digits> Invaild Argument (((void *)0) != pDb)=[0]"));
}

TEST(GroupDump, FullDiskLeavesTheLiveFiles)
{
    SetUpGroups();
    ORVAGROUPDB *pDb = ORVAGroupDBOpen();
    ASSERT_NE(pDb, nullptr);
    // A small tmpfs over /etc holding copies of its files, then filled up.
    MkdirP("/tmp/etc.copy");
    ASSERT_EQ(RunProgram({"/bin/cp", "-a", "/etc/.", "/tmp/etc.copy"}), 0);
    MountTmpfs("/etc", 0, "size=16m");
    ASSERT_EQ(RunProgram({"/bin/cp", "-a", "/tmp/etc.copy/.", "/etc"}), 0);
    int fd = open("/etc/filler", O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    const std::string chunk(4096, 'f');
    for (size_t cb = chunk.size(); cb > 0; cb /= 2) {
        while (write(fd, chunk.data(), cb) == static_cast<ssize_t>(cb)) {
        }
        ASSERT_EQ(errno, ENOSPC);
    }
    close(fd);
    std::vector<std::string> bytes;
    for (const char *szLive : kLive) {
        bytes.push_back(ReadFile(szLive));
    }
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAGroupDBDump(pDb), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x2900u);
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(ReadFile(kLive[i]), bytes[i]);
    }
    // Its temporary files stay until the next dump, which takes them over.
    ASSERT_EQ(unlink("/etc/filler"), 0);
    EXPECT_EQ(ORVAGroupDBDump(pDb), 0);
    EXPECT_FALSE(FileExists("/etc/group_tmp"));
    EXPECT_FALSE(FileExists("/etc/group_desc.tmp"));
    ORVAGroupDBClose(pDb);
}

// A dump's files and its stamp carrying one time (the file clock did not
// tick in between): the stamp waits for the tick, so that the check right
// after the dump still finds the cache current.
TEST(GroupDump, DumpInTheTickOfItsStampIsCurrent)
{
    for (const char *szHeld : kLive) {
        SetUpGroups();
        ORVAGROUPDB *pDb = ORVAGroupDBOpen();
        ASSERT_NE(pDb, nullptr);
        HoldClockAfterCall("futimens", GroupDBPath(ORVA_GROUPDB_BASE, 0), 1, szHeld);
        ASSERT_EQ(ORVAGroupDBDump(pDb), 0);
        ASSERT_TRUE(AfterCallActed()) << szHeld;
        EXPECT_EQ(ORVAGroupDBCheckAndRebuild(&pDb), 0) << szHeld;
        ORVAGroupDBClose(pDb);
    }
}
