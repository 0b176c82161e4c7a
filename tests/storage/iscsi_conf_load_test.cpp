// iSCSI configuration loading: ORVAISCSIConfGet and its loads, record
// builds, relations and filters; ORVAISCSIIsTargetNameExist.
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "iscsi_fixture.h"
#include "sandbox/sleep_harness.h"
#include "space_lock_holder.h"

using namespace orvatest;

namespace {

// No configuration file is written here, so a test that writes nothing sees the missing-file case.
// The volume folder has to exist because adding a LUN on a volume is refused when its folder is
// absent.
class IscsiLoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        MkdirP("/usr/orva/etc");
        MkdirP("/volume1/@iSCSI");  // where the sample LUNs live
    }
};

// Leaves out max_sessions and bkp_obj, for which a load falls back on 1 and 0; a test sets them
// through extra. That text goes in as it stands, so it has to bring its own tab and newline.
std::string TargetSection(int tid, const std::string &name, const std::string &iqn, const std::string &extra)
{
    std::string t = std::to_string(tid);
    return "[iSCSI_T" + t + "]\n\ttid=" + t + "\n\tname=" + name + "\n\tiqn=" + iqn +
           "\n\tenabled=yes\n\tauthen=no\n\tusername=\n\tpassword=\n\tmutual=no\n\tmutual_username=\n"
           "\tmutual_password=\n\thdr_chksum=no\n\tdata_chksum=no\n\tsend_seg_bytes=8192\n\trecv_seg_bytes=8192\n" +
           extra;
}

// The root path goes in unchecked, which lets a test write paths that ORVAISCSIConfLunAdd would
// refuse, such as /tmp/x. The size is 1 GiB, and bkp_obj and vaai_support are absent unless extra
// brings them.
std::string LunSection(int lid, const std::string &name, const std::string &root, const std::string &extra)
{
    std::string l = std::to_string(lid);
    return "[iSCSI_L" + l + "]\n\tlid=" + l + "\n\tname=" + name + "\n\trootpath=" + root +
           "\n\tbytes=1073741824\n\tpre_alloc=no\n" + extra;
}

std::string MappingSection(int tid, int lid, int lun)
{
    std::string t = std::to_string(tid);
    std::string l = std::to_string(lid);
    return "[iSCSI_MAP_T" + t + "_L" + l + "]\n\ttid=" + t + "\n\tlid=" + l + "\n\tlun=" + std::to_string(lun) + "\n";
}

// Targets 1 to 3 (2 a backup object, 3 named like 1), LUNs 1 to 3 (2 a
// backup object) with a volume, a device and an empty root path, and three
// mappings.
void WriteFilterFixture()
{
    WriteFile(kTargetConf, TargetSection(1, "t1", "iqn.t1", "\tbkp_obj=0\n") +
                               TargetSection(2, "t2", "iqn.t2", "\tbkp_obj=1\n") +
                               TargetSection(3, "t1", "iqn.t3", ""),
              0600);
    WriteFile(kLunConf, LunSection(1, "l1", "/volume1/a", "\tbkp_obj=0\n") +
                            LunSection(2, "l2", "/dev/vg1/iscsi_0", "\tbkp_obj=1\n") +
                            LunSection(3, "l3", "", ""));
    // The lun numbers 0, 1 and 2 differ from the lids 1, 2 and 3 they go with, so a filter on lun
    // 2 must find the mapping of LUN 3, and one on lid 2 that of LUN 2.
    WriteFile(kMappingConf, MappingSection(1, 1, 0) + MappingSection(2, 2, 1) + MappingSection(1, 3, 2));
}

// Ids are kept in list order, so comparing with an expected vector checks the order of loading as
// well as the membership.
struct Loaded {
    std::vector<int> tids;
    std::vector<int> lids;
    std::vector<std::pair<int, int>> maps;  // tid, lid
};

// Walks the three lists and holds each counter against the nodes actually linked, so a load that
// drops a node without lowering its counter shows up in the tests that call this.
Loaded Ids(ISCSI_TARGET *pConf)
{
    Loaded l;
    for (ISCSI_TARGET_NODE *p : Nodes<ISCSI_TARGET_NODE>(&pConf->targetList)) {
        l.tids.push_back(p->tid);
    }
    for (ISCSI_LUN_NODE *p : Nodes<ISCSI_LUN_NODE>(&pConf->lunList)) {
        l.lids.push_back(p->lid);
    }
    for (ISCSI_MAPPING_NODE *p : Nodes<ISCSI_MAPPING_NODE>(&pConf->mappingList)) {
        l.maps.push_back({p->tid, p->lid});
    }
    EXPECT_EQ(static_cast<size_t>(pConf->nTarget), l.tids.size());
    EXPECT_EQ(static_cast<size_t>(pConf->nLun), l.lids.size());
    EXPECT_EQ(static_cast<size_t>(pConf->nMapping), l.maps.size());
    return l;
}

// The lists are circular: an empty one has a head whose next is the head itself. Zero counters
// alone would not do, since a head could still lead to nodes.
bool IsEmpty(const ISCSI_TARGET &conf)
{
    return conf.nTarget == 0 && conf.nLun == 0 && conf.nMapping == 0 && conf.targetList.next == &conf.targetList &&
           conf.lunList.next == &conf.lunList && conf.mappingList.next == &conf.mappingList;
}

}  // namespace

TEST_F(IscsiLoad, FilterTable)
{
    WriteFilterFixture();
    typedef std::vector<std::pair<int, int>> Maps;
    // In flags, 0x1000, 0x2000 and 0x4000 pick the kinds to load and the low bits the tests to
    // apply: 0x100C is targets by name (0x4) and by iqn (0x8). A row names the fields its tests
    // read; the rest stay zero or null.
    struct Case {
        const char *szName;
        uint32_t flags;
        int tid = 0;
        int lid = 0;
        int lun = 0;
        const char *szRoot = nullptr;
        const char *szTargetName = nullptr;
        const char *szLunName = nullptr;
        const char *szIqn = nullptr;
        std::vector<int32_t> tidList = {};
        std::vector<int32_t> lidList = {};
        std::vector<int> tids = {};
        std::vector<int> lids = {};
        Maps maps = {};
    };
    // Tests add up: name t1 fits targets 1 and 3, iqn.t2 fits target 2, so both together give
    // none. A lid list is different: 2 and 3 pass although path and name fit LUN 1, while a single
    // lid 3 still fails on LUN 1's path. Backups are dropped by 0x7000 but kept by 0x1000 and
    // 0x3000, and the mapping between the two dropped backups stays in the list.
    const Case cases[] = {
        {.szName = "targets alone keep backups", .flags = 0x1000, .tids = {1, 2, 3}},
        {.szName = "everything but backups", .flags = 0x7000, .tids = {1, 3}, .lids = {1, 3},
         .maps = {{1, 1}, {2, 2}, {1, 3}}},
        {.szName = "two kinds keep backups", .flags = 0x3000, .tids = {1, 2, 3}, .lids = {1, 2, 3}},
        {.szName = "tid", .flags = 0x1001, .tid = 2, .tids = {2}},
        {.szName = "tid wins over the list", .flags = 0x1101, .tid = 2, .tidList = {1, 3}, .tids = {2}},
        {.szName = "tid list", .flags = 0x1100, .tidList = {1, 3}, .tids = {1, 3}},
        {.szName = "target name", .flags = 0x1004, .szTargetName = "t1", .tids = {1, 3}},
        {.szName = "iqn", .flags = 0x1008, .szIqn = "iqn.t3", .tids = {3}},
        {.szName = "name and iqn", .flags = 0x100C, .szTargetName = "t1", .szIqn = "iqn.t2"},
        {.szName = "root path", .flags = 0x2002, .szRoot = "/volume1/a", .lids = {1}},
        {.szName = "empty root path", .flags = 0x2002, .szRoot = "", .lids = {3}},
        {.szName = "device root path", .flags = 0x2002, .szRoot = "/dev/vg1/iscsi_0", .lids = {2}},
        {.szName = "LUN name", .flags = 0x2010, .szLunName = "l3", .lids = {3}},
        {.szName = "lid list overrides root path and name", .flags = 0x2092, .szRoot = "/volume1/a",
         .szLunName = "l1", .lidList = {2, 3}, .lids = {2, 3}},
        {.szName = "lid needs the tests before", .flags = 0x2022, .lid = 3, .szRoot = "/volume1/a"},
        {.szName = "lid wins over the list", .flags = 0x20A0, .lid = 2, .lidList = {1, 3}, .lids = {2}},
        {.szName = "mappings by tid", .flags = 0x4001, .tid = 1, .maps = {{1, 1}, {1, 3}}},
        {.szName = "mappings by lid", .flags = 0x4020, .lid = 2, .maps = {{2, 2}}},
        {.szName = "mappings by lun", .flags = 0x4040, .lun = 2, .maps = {{1, 3}}},
        {.szName = "mappings by all three", .flags = 0x4061, .tid = 1, .lid = 1, .lun = 0, .maps = {{1, 1}}},
    };
    for (const Case &c : cases) {
        ISCSI_FILTER filter = Filter(c.flags);
        filter.tid = c.tid;
        filter.lid = c.lid;
        filter.lun = c.lun;
        filter.szRootPath = c.szRoot;
        filter.szTargetName = c.szTargetName;
        filter.szLunName = c.szLunName;
        filter.szIqn = c.szIqn;
        // data() of an empty vector need not be null, so the null is passed explicitly. The other
        // pointers lead into cases, which outlives the load.
        filter.pTidList = c.tidList.empty() ? nullptr : c.tidList.data();
        filter.nTid = static_cast<int32_t>(c.tidList.size());
        filter.pLidList = c.lidList.empty() ? nullptr : c.lidList.data();
        filter.nLid = static_cast<int32_t>(c.lidList.size());
        ISCSI_TARGET conf = EmptyConf();
        ASSERT_EQ(ORVAISCSIConfGet(&filter, &conf), 0) << c.szName;
        Loaded l = Ids(&conf);
        EXPECT_EQ(l.tids, c.tids) << c.szName;
        EXPECT_EQ(l.lids, c.lids) << c.szName;
        EXPECT_EQ(l.maps, c.maps) << c.szName;
        ORVAISCSIConfFree(&conf);
        // Freeing must also restore the empty state, not just release the nodes.
        EXPECT_TRUE(IsEmpty(conf)) << c.szName;
    }
}

// The second section of tid 1 is a normal one with its header cut off: [iSCSI_T1] and its newline
// are 11 characters, hence substr(11), and a header of another name goes in front. Both sections
// then carry tid=1 under different section names.
TEST_F(IscsiLoad, MappedOnlyKeepsWhatMappingsJoin)
{
    // Two sections of tid 1: mappings point at the first.
    WriteFile(kTargetConf, TargetSection(1, "first", "iqn.1", "") + TargetSection(2, "unmapped", "iqn.2", "") +
                               "[iSCSI_T1_again]\n" + TargetSection(1, "second", "iqn.1b", "").substr(11),
              0600);
    WriteFile(kLunConf, LunSection(1, "l1", "/volume1/a", "") + LunSection(2, "unmapped", "/volume1/b", "") +
                            LunSection(3, "orphan", "/dev/vg1/iscsi_0", ""));
    WriteFile(kMappingConf, MappingSection(1, 1, 0) + MappingSection(9, 3, 1));
    // 0x200 on top of the three kinds is what drops unmapped records: target 2 and LUN 2 go here,
    // whereas plain 0x7000 in FilterTable keeps target 3, which no mapping names.
    ISCSI_FILTER filter = Filter(0x7200);
    ISCSI_TARGET conf = EmptyConf();
    ASSERT_EQ(ORVAISCSIConfGet(&filter, &conf), 0);
    Loaded l = Ids(&conf);
    // One 1, not two: the second section of tid 1 is dropped as well, since the mapping joined the
    // first.
    EXPECT_EQ(l.tids, std::vector<int>({1}));
    // LUN 3's only mapping names a missing target: the LUN stays, the mapping goes.
    EXPECT_EQ(l.lids, std::vector<int>({1, 3}));
    EXPECT_EQ(l.maps, (std::vector<std::pair<int, int>>{{1, 1}}));
    ISCSI_MAPPING_NODE *pMap = Nodes<ISCSI_MAPPING_NODE>(&conf.mappingList)[0];
    ASSERT_NE(pMap->pTarget, nullptr);
    EXPECT_STREQ(pMap->pTarget->szName, "first");
    ASSERT_NE(pMap->pLun, nullptr);
    EXPECT_STREQ(pMap->pLun->szName, "l1");
    ORVAISCSIConfFree(&conf);

    // Mappings alone: nothing to point at, and kept.
    WriteFile(kMappingConf, MappingSection(1, 7, 0));
    filter = Filter(0x4000);
    conf = EmptyConf();
    ASSERT_EQ(ORVAISCSIConfGet(&filter, &conf), 0);
    ASSERT_EQ(conf.nMapping, 1);
    pMap = Nodes<ISCSI_MAPPING_NODE>(&conf.mappingList)[0];
    EXPECT_EQ(pMap->lid, 7);
    EXPECT_EQ(pMap->pLun, nullptr);
    EXPECT_EQ(pMap->pTarget, nullptr);
    ORVAISCSIConfFree(&conf);
}

TEST_F(IscsiLoad, OneBadSectionFailsTheWholeLoad)
{
    // Each row replaces one file with a spoiled text and names the log line expected from it. The
    // words in angle brackets are wildcards for SyslogHas, covering numbers and error codes that
    // may change.
    struct Case {
        const char *szName;
        const char *szFile;
        std::string text;
        uint32_t flags;
        const char *szMessage;
    } const cases[] = {
        {"LUN root path of no kind", kLunConf,
         LunSection(1, "l1", "/volume1/a", "") + LunSection(2, "bad", "/tmp/x", ""), 0x2000,
         "iscsi_lun_struct_create:<digits> unknown device type: [/tmp/x]"},
        {"target without password", kTargetConf,
         TargetSection(1, "t1", "iqn.t1", "") + "[iSCSI_T2]\n\ttid=2\n\tname=t2\n\tiqn=i\n\tenabled=no\n"
                                                "\tauthen=no\n\tusername=\n\tmutual=no\n",
         0x1000, "iscsi_target_struct_create:<digits> Failed to get password in /usr/orva/etc/iscsi_target.conf, "
                 "errno=0X<any>"},
        {"LUN without bytes", kLunConf, "[iSCSI_L1]\n\tlid=1\n\tname=n\n\trootpath=\n\tpre_alloc=no\n", 0x2000,
         "iscsi_lun_struct_create:<digits> Failed to get bytes in /usr/orva/etc/iscsi_lun.conf, errno=0X<any>"},
        {"mapping without lun", kMappingConf, "[iSCSI_MAP_T1_L1]\n\ttid=1\n\tlid=1\n", 0x4000,
         "iscsi_mapping_object_create:<digits> Failed to get lun in /usr/orva/etc/iscsi_mapping.conf, "
         "errno=0X<any>"},
        {"empty mapping section", kMappingConf, MappingSection(1, 1, 0) + "[iSCSI_MAP_T2_L2]\n", 0x4000,
         "iscsi_load:<digits> Failed to get section 'iSCSI_MAP_T2_L2' of /usr/orva/etc/iscsi_mapping.conf, "
         "errno=0X<any>"},
        {"bare target section", kTargetConf, TargetSection(1, "t1", "iqn.t1", "") + "[iSCSI_T2]\n", 0x1000,
         "iscsi_load:<digits> Failed to get section 'iSCSI_T2' of /usr/orva/etc/iscsi_target.conf, errno=0X<any>"},
        {"old target section", kTargetConf, "[old]\n" + TargetSection(1, "t1", "iqn.t1", ""), 0x1000,
         "iscsi_load:<digits> Failed to get section 'old' of /usr/orva/etc/iscsi_target.conf, errno=0X<any>"},
        {"unnamed LUN section", kLunConf, LunSection(1, "l1", "/volume1/a", "") + "[]\n", 0x2000,
         "iscsi_load:<digits> Failed to get section '' of /usr/orva/etc/iscsi_lun.conf, errno=0X<any>"},
    };
    for (const Case &c : cases) {
        RunProgram({"/bin/rm", "-f", kTargetConf, kLunConf, kMappingConf});
        // The other kinds load fine: their lists are emptied too.
        WriteFilterFixture();
        WriteFile(c.szFile, c.text, 0600);
        size_t mark = SyslogMark();
        ISCSI_FILTER filter = Filter(c.flags | 0x7000);
        ISCSI_TARGET conf = EmptyConf();
        EXPECT_EQ(ORVAISCSIConfGet(&filter, &conf), -1) << c.szName;
        EXPECT_TRUE(IsEmpty(conf)) << c.szName;
        EXPECT_TRUE(SyslogHas(mark, c.szMessage)) << c.szName;
        EXPECT_TRUE(SyslogHas(mark, "iscsi_conf_get:<digits> Failed to load <any> configuration")) << c.szName;
        EXPECT_EQ(OLIBCErrGet(), 0x8100u) << c.szName;  // the failure is told, not just logged
        // A writer does not report success into a file that then still
        // reads as no records at all.
        OLIBCErrSet(0);
        int ret;
        // This compares addresses, not characters. It works because the rows store the very
        // constants named here; a path spelled out in a row could fall through to the mapping
        // branch.
        if (c.szFile == kTargetConf) {
            // Id 9 is in none of the spoiled files, so this would be a new section; it is refused
            // because another section in the file cannot be loaded. A header without keys is no
            // obstacle when it is the very section being written, as the writer tests show.
            ISCSI_TARGET_NODE target = SampleTarget(9);
            ret = ORVAISCSIConfTargetAdd(&target);
        } else if (c.szFile == kLunConf) {
            std::unique_ptr<ISCSI_LUN_NODE, decltype(&free)> pLun(NewSampleLun(9), &free);
            ret = ORVAISCSIConfLunAdd(pLun.get());
        } else {
            ret = ORVAISCSIConfMappingAdd(9, 9, 0);
        }
        EXPECT_EQ(ret, -1) << c.szName;
        EXPECT_EQ(OLIBCErrGet(), 0x8100u) << c.szName;
        EXPECT_EQ(ReadFile(c.szFile), c.text) << c.szName;
    }
}

TEST_F(IscsiLoad, DefaultsMissingFilesAndNameCount)
{
    // Missing files: empty lists.
    ISCSI_FILTER filter = Filter(0x7000);
    ISCSI_TARGET conf = EmptyConf();
    ASSERT_EQ(ORVAISCSIConfGet(&filter, &conf), 0);
    EXPECT_TRUE(IsEmpty(conf));
    EXPECT_EQ(ORVAISCSIIsTargetNameExist("t"), 0);

    WriteFile(kTargetConf,
              TargetSection(1, "t", "iqn.1", "") +
                  "[iSCSI_T2]\n\ttid=2\n\tname=t\n\tiqn=iqn.2\n\tenabled=YES\n\tauthen=NO\n\tusername=u\n"
                  "\tpassword=p\n\tmutual=yes\n\tmutual_username=mu\n\tmutual_password=mp\n\thdr_chksum=Yes\n"
                  "\tdata_chksum=x\n\tsend_seg_bytes=abc\n\trecv_seg_bytes=99999999999999999999\n"
                  "\tmax_sessions=3\n\tbkp_obj=1\n" +
                  TargetSection(3, "huge", "iqn.3", "").replace(11, 6, "\ttid=99999999999999999999"),
              0600);
    filter = Filter(0x1000);
    ASSERT_EQ(ORVAISCSIConfGet(&filter, &conf), 0);
    std::vector<ISCSI_TARGET_NODE *> targets = Nodes<ISCSI_TARGET_NODE>(&conf.targetList);
    ASSERT_EQ(targets.size(), 3u);
    EXPECT_EQ(targets[0]->nMaxSessions, 1);
    EXPECT_EQ(targets[0]->fBkpObj, 0u);
    // authen=NO decides alone: mutual=yes does not raise the type, and the user name and both
    // passwords in the file are not taken over into the record.
    EXPECT_EQ(targets[1]->authType, 0u);
    EXPECT_STREQ(targets[1]->szUser, "");
    EXPECT_STREQ(targets[1]->szPassword, "");
    EXPECT_STREQ(targets[1]->szMutualPassword, "");
    // YES here and Yes for the header digest count as set, so case does not matter; the data
    // digest's x counts as no.
    EXPECT_EQ(targets[1]->fEnabled, 1u);
    EXPECT_EQ(targets[1]->fEnabledLoaded, 1u);
    EXPECT_EQ(targets[1]->fHdrDigest, 1u);
    EXPECT_EQ(targets[1]->fDataDigest, 0u);
    EXPECT_EQ(targets[1]->cbSendSeg, 0);
    EXPECT_EQ(targets[1]->nMaxSessions, 3);
    EXPECT_EQ(targets[1]->fBkpObj, 1u);
    // replace(11, 6, ...) skips the 11 characters of the header line and swaps the 6 of tab and
    // tid=3 for a 20-digit id. A number too large for the field is clamped to INT32_MAX, not
    // wrapped.
    EXPECT_EQ(targets[2]->tid, INT32_MAX);
    ORVAISCSIConfFree(&conf);
    // The answer is a count, two sections being named t, and not a yes or no; a caller has to
    // compare with 0 and tell -1 apart.
    EXPECT_EQ(ORVAISCSIIsTargetNameExist("t"), 2);
    EXPECT_EQ(ORVAISCSIIsTargetNameExist("T"), 0);
    EXPECT_EQ(ORVAISCSIIsTargetNameExist(nullptr), -1);
}

TEST_F(IscsiLoad, RecordsRoundTripFieldForField)
{
    ISCSI_TARGET_NODE target = SampleTarget(7);
    target.fBkpObj = 1;
    target.fDataDigest = 1;
    target.cbRecvSeg = -5;
    ASSERT_EQ(ORVAISCSIConfTargetAdd(&target), 0);
    std::unique_ptr<ISCSI_LUN_NODE, decltype(&free)> pLun(NewSampleLun(9), &free);
    pLun->fBkpObj = 1;
    pLun->fVaai = 1;
    // The largest unsigned 64-bit value: a loader that parsed the size as a signed number would
    // clamp it.
    pLun->cbSize = 0xFFFFFFFFFFFFFFFFull;
    // Writes 255 letters and no terminator, so byte 255 of the field has to be zero already.
    // Comparing the whole string below shows that no letter is cut off.
    memset(pLun->szName, 'n', 255);
    ASSERT_EQ(ORVAISCSIConfLunAdd(pLun.get()), 0);

    ISCSI_FILTER filter = Filter(0x3000);
    ISCSI_TARGET conf = EmptyConf();
    ASSERT_EQ(ORVAISCSIConfGet(&filter, &conf), 0);
    ASSERT_EQ(conf.nTarget, 1);
    ASSERT_EQ(conf.nLun, 1);
    const ISCSI_TARGET_NODE *pT = Nodes<ISCSI_TARGET_NODE>(&conf.targetList)[0];
    EXPECT_EQ(pT->tid, 7);
    EXPECT_EQ(pT->fEnabled, 1u);
    EXPECT_EQ(pT->fEnabledLoaded, 1u);
    EXPECT_EQ(pT->fHdrDigest, 1u);
    EXPECT_EQ(pT->fDataDigest, 1u);
    EXPECT_EQ(pT->fBkpObj, 1u);
    EXPECT_STREQ(pT->szName, "tgt-7");
    EXPECT_STREQ(pT->szIqn, "iqn.2000-01.com.example:tgt-7");
    EXPECT_EQ(pT->cbRecvSeg, -5);
    EXPECT_EQ(pT->cbSendSeg, 65536);
    EXPECT_EQ(pT->nMaxSessions, 4);
    // Type 2 is not stored as a number: the writer splits it into authen=yes and mutual=yes, and
    // the loader puts it together again.
    EXPECT_EQ(pT->authType, 2u);
    EXPECT_STREQ(pT->szUser, kChapUser);
    EXPECT_STREQ(pT->szPassword, kSecret);
    EXPECT_STREQ(pT->szMutualUser, "mutual-user-9");
    EXPECT_STREQ(pT->szMutualPassword, "Mutual-S3cret-99");
    const ISCSI_LUN_NODE *pL = Nodes<ISCSI_LUN_NODE>(&conf.lunList)[0];
    EXPECT_EQ(pL->lid, 9);
    EXPECT_EQ(pL->fPreAlloc, 1u);
    EXPECT_EQ(pL->fBkpObj, 1u);
    EXPECT_EQ(pL->fVaai, 1u);
    EXPECT_EQ(pL->cbSize, 0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ(std::string(pL->szName), std::string(255, 'n'));
    EXPECT_STREQ(pL->szRootPath, "/volume1/@iSCSI/lun9");
    // No key holds this value in the section that the writer makes; the loader derives it from the
    // root path, here a file on a volume.
    EXPECT_EQ(pL->devType, 1u);
    ORVAISCSIConfFree(&conf);
}

TEST_F(IscsiLoad, HeldTargetLockFailsWriterAndLoaderAfterTenSeconds)
{
    WriteFile(kTargetConf, TargetSection(1, "t1", "iqn.t1", ""), 0600);
    const std::string before = ReadFile(kTargetConf);
    // Held outside the loop, so the writer and then the loader meet the same lock. 0x10 is the
    // target file's lock; the writer tests hold 0x8, 0x20 and 0x40 for the other three files.
    SpaceLockHolder holder(0x10);
    size_t mark = SyslogMark();
    for (bool fLoader : {false, true}) {
        const char *szWho = fLoader ? "loader" : "writer";
        // The 10 s wait for the lock is counted on the stand-in clock.
        SleepSwitch(true, true, true);
        int ret = 0;
        bool fEmpty = true;
        if (fLoader) {
            ISCSI_FILTER filter = Filter(0x1000);
            ISCSI_TARGET conf = EmptyConf();
            ret = ORVAISCSIConfGet(&filter, &conf);
            fEmpty = IsEmpty(conf);
        } else {
            ISCSI_TARGET_NODE target = SampleTarget(2);
            ret = ORVAISCSIConfTargetAdd(&target);
        }
        EXPECT_EQ(ret, -1) << szWho;
        EXPECT_EQ(OLIBCErrGet(), 0x2E00u) << szWho;
        // The counted wait must come close to the full 10000 ms without passing it, so neither an
        // early refusal nor a second wait would do. The count has to start from zero in both
        // rounds; carried over, the second would show about 20000.
        EXPECT_GE(SkippedMs(), 9900u) << szWho;
        EXPECT_LE(SkippedMs(), 10000u) << szWho;
        EXPECT_TRUE(fEmpty) << szWho;
    }
    EXPECT_EQ(ReadFile(kTargetConf), before);
    EXPECT_TRUE(
        SyslogHas(mark, "iscsi_helpers:<digits> failed to lock iscsi target, orvaerr=[0x2E00 space_lock:<digits>]"));
}
