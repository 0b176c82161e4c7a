// The writers of smb.conf's [global] on a file whose commented-out settings
// the section reader takes for keys: the domain join and "admin users".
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
// succeeds and leaves each commented-out setting once. The one after blanks
// goes with the join's rewrite, which drops the comment keys.
TEST(SmbConfComments, JoinAndAdminUsersKeepEachCommentOnce)
{
    sharetest::WriteDefaults();
    sharetest::WriteSmbConf(
        "[global]\n\tworkgroup = WG\n; wins support = yes\n#\tprinting = cups\n\t# log level = 3\n"
        "\tsecurity = user\n[docs]\n\tpath=/volume1/docs\n");
    auto expectCommentsOnce = [](int nLogLevel) {
        const std::string conf = ReadFile(sharetest::kSmbConf);
        EXPECT_EQ(LinesOfKey(conf, "; wins support"), 1) << conf;
        EXPECT_NE(conf.find("\n; wins support = yes\n"), std::string::npos) << conf;
        EXPECT_EQ(LinesOfKey(conf, "#\tprinting"), 1) << conf;
        EXPECT_NE(conf.find("\n#\tprinting = cups\n"), std::string::npos) << conf;
        EXPECT_EQ(LinesOfKey(conf, "# log level"), nLogLevel) << conf;
        EXPECT_NE(conf.find("[docs]\n\tpath=/volume1/docs\n"), std::string::npos) << conf;
    };

    ASSERT_EQ(ORVAGroupAddDomainAdminGroup(), 0);
    EXPECT_EQ(Global("admin users"), "");
    expectCommentsOnce(1);
    ASSERT_EQ(ORVAGroupAddDomainAdminGroup(), 0);
    expectCommentsOnce(1);

    std::string name = "CORP";
    ORVAWINJOININFO join{};
    join.dwMode = 1;
    join.szName = name.data();
    ASSERT_EQ(ErrWINISmbConfModify1(&join, 0, 0), 0);
    ASSERT_EQ(ORVAWinDomainJoinedSet(1), 0);
    EXPECT_EQ(Global("security"), "domain");
    EXPECT_EQ(Global("workgroup"), "CORP");
    EXPECT_EQ(Global("admin users"), "@CORP\\Enterprise Admins,@CORP\\Domain Admins");
    expectCommentsOnce(0);

    ORVAWINJOININFO leave{};
    leave.szName = name.data();
    ASSERT_EQ(ErrWINISmbConfModify1(&leave, 0, 0), 0);
    ASSERT_EQ(ORVAGroupAddDomainAdminGroup(), 0);
    EXPECT_EQ(Global("security"), "user");
    EXPECT_EQ(Global("admin users"), "");
    expectCommentsOnce(0);
}
