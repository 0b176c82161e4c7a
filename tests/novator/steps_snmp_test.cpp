// The SNMP daemon's local read-only community.
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "novator/updt.h"
#include "sandbox/harness.h"

using namespace orvatest;

namespace {

const char kInfo[] = "/etc/orvainfo.conf";
const char kSnmpd[] = "/usr/orva/etc/snmpd.conf";
const char kKey[] = "novator_snmp_community=\"";

// The community kept in the appliance settings ("" when none).
std::string StoredCommunity()
{
    const std::string info = ReadFile(kInfo);
    const size_t at = info.find(kKey);
    if (at == std::string::npos) {
        return "";
    }
    const size_t begin = at + strlen(kKey);
    return info.substr(begin, info.find('"', begin) - begin);
}

bool AllSyslogLacks(size_t mark, const std::string &text)
{
    for (const std::string &line : SyslogTextsSince(mark)) {
        if (line.find(text) != std::string::npos) {
            return false;
        }
    }
    return true;
}

}  // namespace

TEST(StepSnmp, CommunityLineOfTheUnitsOwn)
{
    // On: one line appended, then left alone.
    const std::string conf = "syslocation rack\nagentaddress udp:161\n";
    WriteFile(kSnmpd, conf, 0640);
    WriteFile(kInfo, "runsnmpd=\"yes\"\n");
    size_t mark = SyslogMark();
    EXPECT_EQ(UpdateSnmpdConf(), 0);
    const std::string community = StoredCommunity();
    ASSERT_EQ(community.size(), 16u);
    EXPECT_EQ(community.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"),
              std::string::npos);
    const std::string line = "rocommunity " + community + " localhost\n";
    EXPECT_EQ(ReadFile(kSnmpd), conf + "\n" + line);
    EXPECT_EQ(UpdateSnmpdConf(), 0);
    EXPECT_EQ(ReadFile(kSnmpd), conf + "\n" + line);
    EXPECT_EQ(FileMode(kSnmpd), 0640u);
    EXPECT_TRUE(AllSyslogLacks(mark, community));

    // Off: the line alone, with the same community.
    WriteFile(kInfo, "runsnmpd=\"no\"\nnovator_snmp_community=\"" + community + "\"\n");
    EXPECT_EQ(UpdateSnmpdConf(), 0);
    EXPECT_EQ(ReadFile(kSnmpd), line);
    EXPECT_EQ(UpdateSnmpdConf(), 0);
    EXPECT_EQ(ReadFile(kSnmpd), line);

    // A new file is the owner's alone; a stored value of another shape is
    // replaced; two units get different communities.
    unlink(kSnmpd);
    WriteFile(kInfo, "novator_snmp_community=\"vqmz\"\n");
    mark = SyslogMark();
    EXPECT_EQ(UpdateSnmpdConf(), 0);
    EXPECT_EQ(FileMode(kSnmpd), 0600u);
    const std::string other = StoredCommunity();
    EXPECT_EQ(other.size(), 16u);
    EXPECT_NE(other, community);
    EXPECT_EQ(ReadFile(kSnmpd), "rocommunity " + other + " localhost\n");
    EXPECT_TRUE(AllSyslogLacks(mark, other));

    // Not writable: reported.
    unlink(kSnmpd);
    ASSERT_EQ(symlink("/tmp/elsewhere", kSnmpd), 0);
    mark = SyslogMark();
    EXPECT_EQ(UpdateSnmpdConf(), -1);
    EXPECT_FALSE(FileExists("/tmp/elsewhere"));
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> fail to open [/usr/orva/etc/snmpd.conf]! errno=<digits>/<any>"));
}
