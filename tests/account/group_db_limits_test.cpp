// The group database's edges: a build that fails while renaming, and names
// whose upper-cased form does not fit their key.
#include <errno.h>
#include <glob.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "group_test_util.h"

using namespace orvatest;
using namespace accounttest;
using namespace grouptest;

namespace {

const char kBase[] = "/tmp/build/.db.group";

int Build()
{
    MkdirP("/tmp/build", 0700);
    for (int i = 0; i < 3; i++) {
        unlink(GroupDBPath(kBase, i).c_str());
    }
    ORVAGROUPDB *pDb = nullptr;
    const int ret = ORVAGroupDBOpenFile(&pDb, kBase);
    ORVAGroupDBClose(pDb);
    return ret;
}

std::string Repeat(const std::string &s, int n)
{
    std::string out;
    for (int i = 0; i < n; i++) {
        out += s;
    }
    return out;
}

// "ŉ" is two bytes and upper-cases to three ("ʼN").
const std::string kN = "\xC5\x89";

}  // namespace

TEST(GroupDBLimits, FailedRenameLeavesNoLiveSet)
{
    SetUpGroups();
    ORVAGroupDBClose(ORVAGroupDBOpen());
    const auto names = Records(ORVA_GROUPDB_BASE, 0);
    const auto descs = Records(ORVA_GROUPDB_BASE, 2);
    ASSERT_FALSE(names.empty());

    // Renamed name, desc, gid: the desc rename fails after the name file
    // went live. A mixed set could count as current; none is left.
    const size_t mark = SyslogMark();
    const int fault = FaultAdd(FK_OP_RENAME, "/tmp/.db.group.tmp.*/.db.group.desc.2661", 1, EIO);
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAGroupDBRebuild(), -1);
    EXPECT_EQ(FaultHits(fault), 1u);
    FaultClearAll();
    EXPECT_EQ(OLIBCErrGet(), 0x2800u);
    EXPECT_TRUE(SyslogHas(mark, "group_db_rebuild:<digits> rename(/tmp/.db.group.tmp.<any>/.db.group.desc.2661, "
                                "/tmp/.db.group.desc.2661) = (5)/Input/output error"));
    EXPECT_EQ(LiveGroupInodes(), std::vector<ino_t>(3, 0));
    EXPECT_TRUE(BuildDirsLeft("/tmp/.db.group.tmp*").empty());

    // The next open builds the whole set again.
    ORVAGROUPDB *pDb = ORVAGroupDBOpen();
    ASSERT_NE(pDb, nullptr);
    ORVAGroupDBClose(pDb);
    EXPECT_EQ(Records(ORVA_GROUPDB_BASE, 0), names);
    EXPECT_EQ(Records(ORVA_GROUPDB_BASE, 2), descs);
}

TEST(GroupDBLimits, UpperCasedNameTooLongForItsKey)
{
    // A group line's key holds 129 bytes with its NUL, a description's 128,
    // a list name's 256. 42 "ŉ" give 126 bytes, 43 give 129.
    const std::string fits = Repeat(kN, 42);
    const std::string tooLong = Repeat(kN, 43);
    struct Case {
        const char *szWhat;
        std::string group;
        std::string desc;
        int ret;
        const char *szLog;
    };
    const Case cases[] = {
        {"group line fits", fits + ":x:65600:\n", "", 1, nullptr},
        {"group line too long", tooLong + ":x:65600:\n", "", -1,
         "group_db_group_build:<digits> OLIBCUnicodeUTF8StrUpper failed, str=\xC5\x89<any>"},
        {"description fits", "", fits + ":d\n", 1, nullptr},
        {"description too long", "", tooLong + ":d\n", -1,
         "group_db_desc_build:<digits> OLIBCUnicodeUTF8StrUpper failed, str=\xC5\x89<any>"},
    };
    for (const Case &c : cases) {
        SetUpGroups(std::string(kStdGroup) + c.group, c.desc);
        const size_t mark = SyslogMark();
        EXPECT_EQ(Build(), c.ret) << c.szWhat;
        if (c.szLog != nullptr) {
            EXPECT_TRUE(SyslogHas(mark, c.szLog)) << c.szWhat;
        } else {
            // Never an empty key in place of the name.
            EXPECT_EQ(Records(kBase, 0).count(Z("")), 0u) << c.szWhat;
            EXPECT_EQ(Records(kBase, 2).count(Z("")), 0u) << c.szWhat;
        }
    }

    // A list name that does not fit is left out with its log line; the rest
    // of the list is taken.
    SetUpGroups();
    WriteDomainSettings(DomainSettings());
    const std::string longName = "EXAMPLE\\" + Repeat(kN, 83);  // 8 + 249 bytes
    WriteFile("/usr/orva/etc/private/domain_group", longName + ":1\nEXAMPLE\\" + Repeat(kN, 82) + ":1\n", 0644);
    const size_t mark = SyslogMark();
    ASSERT_EQ(Build(), 1);
    EXPECT_TRUE(SyslogHas(mark, "user_db_list_build:<digits> OLIBCUnicodeUTF8StrUpper failed [EXAMPLE\\<any>]"));
    const auto names = Records(kBase, 0);
    EXPECT_EQ(names.count(Z("EXAMPLE\\" + Repeat("\xCA\xBCN", 82))), 1u);
    EXPECT_EQ(names.count(Z("")), 0u);
    for (const auto &kv : names) {
        EXPECT_NE(kv.second, Z(longName + ":x:-1:"));
    }
}
