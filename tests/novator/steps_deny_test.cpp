// The auto-block deny lists: IPv4-only records become records of address
// text.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/autoblock.h"
#include "sandbox/harness.h"
#include "sandbox/lock_harness.h"
#include "sandbox/planted_harness.h"
#include "sandbox/rename_probe_harness.h"
#include "sandbox/sleep_harness.h"

using namespace orvatest;

namespace {

const char kList[] = "/etc/orvaIPs.deny";
const char kFail[] = "/tmp/login_fail.list";

// An old 8-byte record: big-endian time, IPv4 address in network order.
std::string OldRec(uint32_t t, uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    const char rec[8] = {static_cast<char>(t >> 24), static_cast<char>(t >> 16), static_cast<char>(t >> 8),
                         static_cast<char>(t),       static_cast<char>(a),       static_cast<char>(b),
                         static_cast<char>(c),       static_cast<char>(d)};
    return std::string(rec, 8);
}

// A new 44-byte record as the auto-block service writes it.
std::string NewRec(uint32_t t, const std::string &ip)
{
    std::string rec = OldRec(t, 0, 0, 0, 0).substr(0, 4) + ip;
    rec.resize(44, '\0');
    return rec;
}

std::vector<std::string> Leftovers(const std::string &dir, const std::string &prefix)
{
    std::vector<std::string> v;
    if (DIR *pDir = opendir(dir.c_str())) {
        while (dirent *pEnt = readdir(pDir)) {
            const std::string name = pEnt->d_name;
            if (name.rfind(prefix, 0) == 0 && name != prefix) {
                v.push_back(name);
            }
        }
        closedir(pDir);
    }
    return v;
}

}  // namespace

TEST(StepDenyLists, IPv4RecordsBecomeAddressText)
{
    // 20 bytes: two records and a short tail.
    const std::string old =
        OldRec(0x5F5E1000, 192, 168, 1, 20) + OldRec(0x01020304, 10, 0, 0, 255) + "\x01\x02\x03\x04";
    WriteFile(kList, old, 0644);
    unlink(kFail);
    RenameLockProbe(kList);
    size_t mark = SyslogMark();
    EXPECT_EQ(UpdateIPsdenyforIPv6(), 0);
    const std::string converted = NewRec(0x5F5E1000, "192.168.1.20") + NewRec(0x01020304, "10.0.0.255");
    EXPECT_EQ(ReadFile(kList).size(), 88u);
    EXPECT_EQ(ReadFile(kList), converted);
    EXPECT_EQ(FileMode(kList), 0644u);
    EXPECT_EQ(RenameLockProbes(), std::vector<std::string>{"held"});
    RenameLockProbe("");
    EXPECT_FALSE(FileExists(kFail));
    EXPECT_EQ(Leftovers("/etc", "orvaIPs.deny"), std::vector<std::string>{});
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> file does not exists [/tmp/login_fail.list], errno=[2/<any>]"));
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UpdateIPsdenyforIPv6, err = 0"));

    // The service finds a converted address.
    AUTOBLOCK_MMAP_CTX ctx = {};
    ctx.prot = PROT_READ;
    ctx.flags = MAP_SHARED;
    ctx.mode = AUTOBLOCK_PASS_FIND;
    ctx.lockOp = LOCK_SH | LOCK_NB;
    ctx.openFlags = O_RDONLY;
    ctx.cbFile = 88;
    ctx.tNow = 0x5F5E1000 + 60;
    ctx.szPath = kList;
    EXPECT_EQ(AutoBlockIMmapProcess(&ctx, -1, const_cast<char *>("192.168.1.20")), 1);

    // Lists already in the new form, and empty ones, are left alone.
    const std::string v6 = NewRec(0x5F5E1000, "fe80::1") + NewRec(0, "") + NewRec(7, "10.1.2.3");
    for (const std::string &list : {converted, v6, std::string()}) {
        WriteFile(kList, list, 0600);
        WriteFile(kFail, list, 0600);
        EXPECT_EQ(UpdateIPsdenyforIPv6(), 0);
        EXPECT_EQ(ReadFile(kList), list);
        EXPECT_EQ(ReadFile(kFail), list);
    }

    // The new list cannot be flushed: the old bytes stay, no temporary, -1.
    WriteFile(kList, old, 0644);
    FaultAdd(FK_OP_FLUSH, "/etc/orvaIPs.deny.*", 1, EIO, 0);
    mark = SyslogMark();
    EXPECT_EQ(UpdateIPsdenyforIPv6(), -1);
    FaultClearAll();
    EXPECT_EQ(ReadFile(kList), old);
    EXPECT_EQ(Leftovers("/etc", "orvaIPs.deny"), std::vector<std::string>{});
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UpdateIPsdenyforIPv6, err = -1"));
}

// The list of login failures has a fixed name in "/tmp": whatever someone
// else put there first is neither read nor replaced, the step ends at once
// and its result stays 0.
TEST(StepDenyLists, PlantedLoginFailListIsNotRead)
{
    const std::string old = OldRec(0x5F5E1000, 192, 168, 1, 20);
    for (Plant plant : ReadPlants()) {
        SCOPED_TRACE(PlantName(plant));
        WriteFile(kList, old, 0644);
        Planted planted(kFail, plant, old);
        const size_t mark = SyslogMark();
        int ret = -2;
        ASSERT_TRUE(ReturnsWithin(5, UpdateIPsdenyforIPv6, &ret));
        EXPECT_EQ(ret, 0);
        EXPECT_TRUE(planted.Kept());
        EXPECT_EQ(Leftovers("/tmp", "login_fail.list"), std::vector<std::string>{});
        EXPECT_EQ(ReadFile(kList), NewRec(0x5F5E1000, "192.168.1.20"));
        EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> Fail to open [/tmp/login_fail.list], errno=[<any>]"));
        EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UpdateIPsdenyforIPv6, err = 0"));
        unlink(kFail);
    }
}

// Root's own list there is converted; one whose lock someone holds costs
// the service's 30 attempts, not the boot; one above 16 MiB is not read.
TEST(StepDenyLists, LoginFailListLockedOrOversizedIsLeftAlone)
{
    const std::string old = OldRec(0x01020304, 10, 0, 0, 255);
    WriteFile(kFail, old, 0600);
    EXPECT_EQ(UpdateIPsdenyforIPv6(), 0);
    EXPECT_EQ(ReadFile(kFail), NewRec(0x01020304, "10.0.0.255"));
    EXPECT_EQ(FileMode(kFail), 0600u);

    WriteFile(kFail, old, 0644);
    {
        LockHolder holder(kFail, LOCK_EX);
        SleepSwitch(true);
        size_t mark = SyslogMark();
        int ret = -2;
        EXPECT_TRUE(ReturnsWithin(5, UpdateIPsdenyforIPv6, &ret));
        EXPECT_EQ(ret, 0);
        EXPECT_EQ(SkippedSleeps().size(), 29u);
        SleepSwitch(false);
        EXPECT_EQ(ReadFile(kFail), old);
        EXPECT_TRUE(SyslogHas(mark, "<any> Open and lock [/tmp/login_fail.list] failed exceeds try count for 11(<any>)"));
    }

    std::string big = old;
    big.resize((16u << 20) + 8, '\x01');
    WriteFile(kFail, big, 0644);
    size_t mark = SyslogMark();
    EXPECT_EQ(UpdateIPsdenyforIPv6(), 0);
    EXPECT_EQ(ReadFile(kFail), big);
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> Fail to read [/tmp/login_fail.list], errno=[27/<any>]"));
    EXPECT_EQ(Leftovers("/tmp", "login_fail.list"), std::vector<std::string>{});
}

// "/etc" is root's alone: the auto-block list there is converted whoever
// owns it (a service account), keeping owner and mode; a link or a FIFO
// at its name is still neither followed nor waited on.
TEST(StepDenyLists, AutoBlockListOfAnotherAccountIsConverted)
{
    const std::string old = OldRec(0x5F5E1000, 192, 168, 1, 20);
    unlink(kFail);
    WriteFile(kList, old, 0640, 1000, 1000);
    size_t mark = SyslogMark();
    EXPECT_EQ(UpdateIPsdenyforIPv6(), 0);
    EXPECT_EQ(ReadFile(kList), NewRec(0x5F5E1000, "192.168.1.20"));
    struct stat st;
    ASSERT_EQ(lstat(kList, &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_uid, 1000u);
    EXPECT_EQ(st.st_gid, 1000u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(Leftovers("/etc", "orvaIPs.deny"), std::vector<std::string>{});
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UpdateIPsdenyforIPv6, err = 0"));

    for (Plant plant : {Plant::kLink, Plant::kDanglingLink, Plant::kFifo, Plant::kZeroLink}) {
        SCOPED_TRACE(PlantName(plant));
        unlink(kList);
        Planted planted(kList, plant, old);
        mark = SyslogMark();
        int ret = 0;
        ASSERT_TRUE(ReturnsWithin(5, UpdateIPsdenyforIPv6, &ret));
        EXPECT_EQ(ret, -1);
        EXPECT_TRUE(planted.Kept());
        EXPECT_EQ(Leftovers("/etc", "orvaIPs.deny"), std::vector<std::string>{});
        EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> Fail to open [/etc/orvaIPs.deny], errno=[<any>]"));
        unlink(kList);
    }
}
