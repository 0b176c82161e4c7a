// The writers of smb.conf's [global] on a file whose commented-out settings
// the section reader takes for keys: the domain join and "admin users".
#include <stdio.h>

#include <string>

#include <gtest/gtest.h>

#include "orva/domain.h"
#include "orva/domain_join.h"
#include "orva/file.h"
#include "orva/group_set.h"
#include "sandbox/harness.h"
#include "share/share_test_util.h"

using orvatest::LinesOfKey;
using orvatest::ReadFile;

namespace {

std::string Global(const char *szKey)
{
    char sz[128] = "";
    return OLIBCFileGetSectionValue(sharetest::kSmbConf, "global", szKey, sz, sizeof(sz)) == 0 ? sz : "<none>";
}

}  // namespace

// "admin users" added, the appliance joined to an NT4 domain (its [global]
// keys, then "admin users" again), then back to a workgroup: each step
// succeeds and leaves each commented-out setting once, after blanks too.
TEST(SmbConfComments, JoinAndAdminUsersKeepEachCommentOnce)
{
    sharetest::WriteDefaults();
    sharetest::WriteSmbConf(
        "[global]\n\tworkgroup = WG\n; wins support = yes\n#\tprinting = cups\n\t# log level = 3\n"
        "\tsecurity = user\n[docs]\n\tpath=/volume1/docs\n");
    auto expectCommentsOnce = [] {
        const std::string conf = ReadFile(sharetest::kSmbConf);
        EXPECT_EQ(LinesOfKey(conf, "; wins support"), 1) << conf;
        EXPECT_NE(conf.find("\n; wins support = yes\n"), std::string::npos) << conf;
        EXPECT_EQ(LinesOfKey(conf, "#\tprinting"), 1) << conf;
        EXPECT_NE(conf.find("\n#\tprinting = cups\n"), std::string::npos) << conf;
        EXPECT_EQ(LinesOfKey(conf, "# log level"), 1) << conf;
        EXPECT_NE(conf.find("\n\t# log level = 3\n"), std::string::npos) << conf;
        EXPECT_EQ(Global("# log level"), "3");
        EXPECT_NE(conf.find("[docs]\n\tpath=/volume1/docs\n"), std::string::npos) << conf;
    };

    ASSERT_EQ(ORVAGroupAddDomainAdminGroup(), 0);
    EXPECT_EQ(Global("admin users"), "");
    expectCommentsOnce();
    ASSERT_EQ(ORVAGroupAddDomainAdminGroup(), 0);
    expectCommentsOnce();

    std::string name = "CORP";
    ORVAWINJOININFO join{};
    join.dwMode = 1;
    join.szName = name.data();
    ASSERT_EQ(ErrWINISmbConfModify1(&join, 0, 0), 0);
    ASSERT_EQ(ORVAWinDomainJoinedSet(1), 0);
    EXPECT_EQ(Global("security"), "domain");
    EXPECT_EQ(Global("workgroup"), "CORP");
    EXPECT_EQ(Global("admin users"), "@CORP\\Enterprise Admins,@CORP\\Domain Admins");
    expectCommentsOnce();

    ORVAWINJOININFO leave{};
    leave.szName = name.data();
    ASSERT_EQ(ErrWINISmbConfModify1(&leave, 0, 0), 0);
    ASSERT_EQ(ORVAGroupAddDomainAdminGroup(), 0);
    EXPECT_EQ(Global("security"), "user");
    EXPECT_EQ(Global("admin users"), "");
    expectCommentsOnce();
}

// The layouts: commented-out settings after blanks and at column 0
// around the join's own keys. An NT4 join, then the leave: each commented
// line stays once and reads back; the join's keys as ever.
TEST(SmbConfComments, JoinAndLeaveKeepCommentedSettingsAfterBlanks)
{
    const char *const kCommented[] = {"\t; wins support = yes\n", "\t# log level = 3\n", "# max log size = 50\n",
                                      "\t; password server = old-dc\n"};
    sharetest::WriteDefaults();
    sharetest::WriteSmbConf(std::string("[global]\n") + kCommented[0] + "\tworkgroup = WG\n" + kCommented[1] +
                            kCommented[2] + "\tsecurity = user\n" + kCommented[3] + "[docs]\n\tpath=/volume1/docs\n");
    auto expectEachOnce = [&] {
        const std::string conf = ReadFile(sharetest::kSmbConf);
        SCOPED_TRACE(conf);
        for (const char *szLine : kCommented) {
            size_t at = conf.find(std::string("\n") + szLine);
            EXPECT_NE(at, std::string::npos) << szLine;
            EXPECT_EQ(conf.find(std::string("\n") + szLine, at + 1), std::string::npos) << szLine;
        }
        EXPECT_EQ(Global("; wins support"), "yes");
        EXPECT_EQ(Global("# log level"), "3");
        EXPECT_EQ(Global("# max log size"), "50");
        EXPECT_EQ(Global("; password server"), "old-dc");
        EXPECT_NE(conf.find("[docs]\n\tpath=/volume1/docs\n"), std::string::npos);
    };
    std::string name = "CORP";
    std::string servers = "pdc1";
    ORVAWINJOININFO join{};
    join.dwMode = 1;
    join.szName = name.data();
    snprintf(join.szPasswordServer, sizeof(join.szPasswordServer), "%s", servers.c_str());
    for (int i = 0; i < 2; i++) {
        ASSERT_EQ(ErrWINISmbConfModify1(&join, 0, 0), 0);
        EXPECT_EQ(Global("security"), "domain");
        EXPECT_EQ(Global("realm"), "*");
        EXPECT_EQ(Global("workgroup"), "CORP");
        EXPECT_EQ(Global("password server"), "pdc1");
        expectEachOnce();
    }
    ORVAWINJOININFO leave{};
    leave.szName = name.data();
    for (int i = 0; i < 2; i++) {
        ASSERT_EQ(ErrWINISmbConfModify1(&leave, 0, 0), 0);
        EXPECT_EQ(Global("security"), "user");
        EXPECT_EQ(Global("workgroup"), "CORP");
        EXPECT_EQ(Global("password server"), "<none>");
        expectEachOnce();
    }
}
