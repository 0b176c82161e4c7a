// The old iSCSI file migrated into the target, LUN, mapping and access-list
// files.
#include <string.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "file_snapshot.h"
#include "novator/steps.h"
#include "novator/updt.h"
#include "orva/iscsi.h"
#include "sandbox/harness.h"
#include "sandbox/planted_harness.h"
#include "web_iscsi_fixture.h"

using namespace orvatest;
using namespace novatortest;

namespace {

const char kInfo[] = "/etc/orvainfo.conf";
const char kBak[] = "/etc/iscsitrg.conf.bak";
// The tail of an access-list section header, closing bracket included. AclCount puts the tid in
// front of it, so a match covers the whole header line.
const char kAclSection[] = "iqn.2000-01.invalid.orva:default.acl]";

// The records as the iSCSI service loads them back.
struct Loaded {
    // Keyed by tid, so two records with the same tid fall into one entry. The size counts distinct
    // tids, not the records in the file.
    std::map<int, ISCSI_TARGET_NODE> targets;
    std::map<int, ISCSI_LUN_NODE> luns;
    std::map<int, int> lunOfTid;  // the LUN number each target maps
};

// Reads the new files back through the service's own loader instead of comparing their text. A
// load that fails is reported as a non-fatal failure and yields empty maps, so callers check the
// sizes with ASSERT_EQ before they use at().
Loaded Load()
{
    ISCSI_FILTER filter;
    memset(&filter, 0, sizeof(filter));
    filter.flags = ISCSI_FILTER_LOAD_ALL;
    ISCSI_TARGET conf;
    memset(&conf, 0, sizeof(conf));
    Loaded out;
    if (ORVAISCSIConfGet(&filter, &conf) != 0) {
        ADD_FAILURE() << "the written files do not load";
        return out;
    }
    // The list is circular and ends where it meets its own head again. The count is tested first
    // so that an empty list is not walked at all, even if its head still holds the null pointers
    // from the memset above.
    for (ISCSI_LIST *p = conf.targetList.next; conf.nTarget > 0 && p != &conf.targetList; p = p->next) {
        const ISCSI_TARGET_NODE *pT = ISCSI_NODE(p, ISCSI_TARGET_NODE);
        // The node is copied by value, since the list it hangs in is released by ORVAISCSIConfFree
        // before this function returns.
        out.targets[pT->tid] = *pT;
    }
    for (ISCSI_LIST *p = conf.lunList.next; conf.nLun > 0 && p != &conf.lunList; p = p->next) {
        const ISCSI_LUN_NODE *pL = ISCSI_NODE(p, ISCSI_LUN_NODE);
        out.luns[pL->lid] = *pL;
    }
    for (ISCSI_LIST *p = conf.mappingList.next; conf.nMapping > 0 && p != &conf.mappingList; p = p->next) {
        const ISCSI_MAPPING_NODE *pM = ISCSI_NODE(p, ISCSI_MAPPING_NODE);
        // Migration gives a target and its LUN record the same id, so each mapping must join equal
        // ids. The LUN number the target exposes is a separate value: tid 1 can map lid 1 as
        // number 3.
        EXPECT_EQ(pM->lid, pM->tid);
        out.lunOfTid[pM->tid] = pM->lun;
    }
    ORVAISCSIConfFree(&conf);
    return out;
}

// The access-list sections of a tid.
size_t AclCount(int tid)
{
    // A missing access-list file counts as no sections, which lets the rollback checks expect 0
    // whether the file was emptied or not there.
    const std::string acl = FileExists(ORVA_ISCSI_ACL_CONF) ? ReadFile(ORVA_ISCSI_ACL_CONF) : "";
    // The underscore after the tid ends the number, so a search for tid 1 does not also count the
    // sections of tid 12.
    const std::string head = "[iSCSI_ACL_T" + std::to_string(tid) + "_" + kAclSection;
    size_t n = 0;
    for (size_t at = acl.find(head); at != std::string::npos; at = acl.find(head, at + 1)) {
        ++n;
    }
    return n;
}

// One old section with every required key; `extra` replaces or adds lines.
std::string OldSection(const std::string &name, int tid, const std::map<std::string, std::string> &extra = {})
{
    // The optional keys "lun" and "max_sessions" are left out here. A section without "lun" is
    // mapped as LUN number 0, which several tests below expect. Being a std::map, the keys are
    // written in alphabetical order, not in the order listed here.
    std::map<std::string, std::string> keys = {
        {"tid", std::to_string(tid)},
        {"name", "iqn.2000-01.com.example:" + name},
        {"enabled", "yes"},
        {"rootpath", "/volume1/" + name + ".img"},
        {"bytes", "1048576"},
        {"authen", "no"},
        {"username", ""},
        {"password", ""},
        {"mutual", "no"},
        {"mutual_username", ""},
        {"mutual_password", ""},
        {"hdr_chksum", "no"},
        {"data_chksum", "no"},
        {"send_seg_bytes", "65536"},
        {"recv_seg_bytes", "65536"},
    };
    for (const auto &[k, v] : extra) {
        keys[k] = v;
    }
    std::string text = "[" + name + "]\n";
    for (const auto &[k, v] : keys) {
        if (v != "<none>") {
            text += k + "=" + v + "\n";
        }
    }
    return text;
}

// Lays the old file and the target limit, but does not remove new files or a backup from an
// earlier run. A test that runs the migration more than once must unlink those itself where they
// would blur its result.
void LayOld(const std::string &text, int maxTargets = 32)
{
    MkdirP("/usr/orva/etc");
    MkdirP("/volume1");  // where the file-backed LUNs lie
    WriteFile(kInfo, "max_iscsitrgs=\"" + std::to_string(maxTargets) + "\"\n");
    WriteFile(kIscsiOldConf, text, 0600);
}

// Looks for the plain text anywhere in each line logged since the mark, without the placeholders
// SyslogHas understands. That suits its use here, which is to show that a secret does not turn up
// in any message.
bool SyslogLacks(size_t mark, const std::string &text)
{
    for (const std::string &line : SyslogTextsSince(mark)) {
        if (line.find(text) != std::string::npos) {
            return false;
        }
    }
    return true;
}

}  // namespace

TEST(StepIscsi, OldFileOfAnOldBuild)
{
    LayOldWebAndIscsi();
    const size_t mark = SyslogMark();
    EXPECT_EQ(UpdateMigrateISCSIConf(), 0);
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UpdateMigrateISCSIConf, err=0"));
    EXPECT_TRUE(SyslogLacks(mark, "chapsecret12"));
    EXPECT_TRUE(SyslogLacks(mark, "ignoredsecret"));
    EXPECT_FALSE(FileExists(kIscsiOldConf));
    // The old file is moved aside rather than deleted, with its bytes unchanged. Its absence at
    // the old name is what marks the migration as done, as the second run at the end of this test
    // shows.
    EXPECT_EQ(ReadFile(kBak), kIscsiOld);
    // The target file holds the CHAP passwords in a form that loads back as given, so only its
    // owner may read it.
    EXPECT_EQ(FileMode(ORVA_ISCSI_TARGET_CONF), 0600u);

    const Loaded l = Load();
    ASSERT_EQ(l.targets.size(), 2u);
    const ISCSI_TARGET_NODE &t1 = l.targets.at(1);
    EXPECT_STREQ(t1.szName, "Target-1");
    EXPECT_STREQ(t1.szIqn, "iqn.2000-01.com.example:nas.disk1");
    EXPECT_EQ(t1.fEnabled, 1u);
    EXPECT_EQ(t1.fHdrDigest, 1u);
    EXPECT_EQ(t1.fDataDigest, 0u);
    EXPECT_EQ(t1.cbSendSeg, 262144);
    EXPECT_EQ(t1.cbRecvSeg, 131072);
    EXPECT_EQ(t1.nMaxSessions, 4);
    EXPECT_EQ(t1.authType, 1u);
    EXPECT_STREQ(t1.szUser, "initiator1");
    EXPECT_STREQ(t1.szPassword, "chapsecret12");
    EXPECT_STREQ(t1.szMutualUser, "");
    const ISCSI_TARGET_NODE &t2 = l.targets.at(2);
    EXPECT_STREQ(t2.szName, "Target-2");
    EXPECT_EQ(t2.fEnabled, 0u);
    EXPECT_EQ(t2.fDataDigest, 1u);
    EXPECT_EQ(t2.nMaxSessions, 1);
    EXPECT_EQ(t2.authType, 0u);
    EXPECT_STREQ(t2.szUser, "");
    EXPECT_STREQ(t2.szPassword, "");

    ASSERT_EQ(l.luns.size(), 2u);
    EXPECT_STREQ(l.luns.at(1).szName, "iqn.2000-01.com.example:nas.disk1");
    EXPECT_STREQ(l.luns.at(1).szRootPath, "/volume1/@iSCSITrg/disk1.img");
    // This is 10 GiB, more than 32 bits can hold, so a size cut short on its way from the old file
    // would show here.
    EXPECT_EQ(l.luns.at(1).cbSize, 10737418240u);
    EXPECT_EQ(l.luns.at(1).fPreAlloc, 1u);
    EXPECT_EQ(l.luns.at(1).devType, 1u);
    EXPECT_EQ(l.luns.at(2).devType, 2u);
    EXPECT_EQ(l.luns.at(2).fPreAlloc, 0u);
    // Target 1 maps its LUN under number 3 although the LUN's id is 1, so the number is taken from
    // the old section and not from the tid.
    EXPECT_EQ(l.lunOfTid, (std::map<int, int>{{1, 3}, {2, 0}}));
    EXPECT_EQ(AclCount(1), 1u);
    EXPECT_EQ(AclCount(2), 1u);

    // Converted: "already done" is a failure, and nothing changes.
    EXPECT_EQ(UpdateMigrateISCSIConf(), -1);
    EXPECT_EQ(Load().targets.size(), 2u);
}

TEST(StepIscsi, AuthenticationAndDeviceTypes)
{
    // Section "a" names a mutual user while "mutual" is "no", and "c" has a user while "authen" is
    // off: both sets of credentials must be dropped. The mixed-case "YES" and "nO" show that case
    // does not matter. The path of "d" is neither under a volume nor under /dev.
    LayOld(OldSection("a", 1, {{"authen", "yes"}, {"username", "u1"}, {"password", "secret-a-12"}, {"mutual", "no"},
                               {"mutual_username", "m1"}, {"mutual_password", "mutual-a-12"}}) +
           OldSection("b", 2, {{"authen", "YES"}, {"username", "u2"}, {"password", "secret-b-12"}, {"mutual", "yes"},
                               {"mutual_username", "m2"}, {"mutual_password", "mutual-b-12"},
                               {"rootpath", "/dev/sdc"}}) +
           OldSection("c", 3, {{"authen", "nO"}, {"username", "u3"}, {"password", "secret-c-12"}, {"rootpath", ""}}) +
           OldSection("d", 4, {{"rootpath", "/mnt/d.img"}}));
    const size_t mark = SyslogMark();
    // Section "d" is left out for its unknown device type, yet the run still counts as a success.
    EXPECT_EQ(UpdateMigrateISCSIConf(), 0);
    const Loaded l = Load();
    ASSERT_EQ(l.targets.size(), 3u);
    // The authentication type is 0 for none, 1 for a user and password, and 2 when the mutual pair
    // is used as well. The device type is 1 for an image file under /volume1 and 2 for /dev/sdc;
    // the empty path of tid 3 gives 2 as well.
    const struct {
        int tid;
        unsigned auth;
        const char *szUser;
        const char *szPassword;
        const char *szMutualUser;
        const char *szMutualPassword;
        unsigned devType;
    } cases[] = {
        {1, 1, "u1", "secret-a-12", "", "", 1},
        {2, 2, "u2", "secret-b-12", "m2", "mutual-b-12", 2},
        {3, 0, "", "", "", "", 2},
    };
    for (const auto &c : cases) {
        const ISCSI_TARGET_NODE &t = l.targets.at(c.tid);
        EXPECT_EQ(t.authType, c.auth) << c.tid;
        EXPECT_STREQ(t.szUser, c.szUser) << c.tid;
        EXPECT_STREQ(t.szPassword, c.szPassword) << c.tid;
        EXPECT_STREQ(t.szMutualUser, c.szMutualUser) << c.tid;
        EXPECT_STREQ(t.szMutualPassword, c.szMutualPassword) << c.tid;
        EXPECT_EQ(l.luns.at(c.tid).devType, c.devType) << c.tid;
        EXPECT_EQ(std::string(t.szName), "Target-" + std::to_string(c.tid));
    }
    EXPECT_EQ(l.targets.count(4), 0u);
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> unknown device type: [/mnt/d.img]"));
    // The secret of section "c" is checked too: it is not stored because authentication is off,
    // and it must not reach the log on that path either.
    for (const char *szSecret : {"secret-a-12", "secret-b-12", "mutual-a-12", "mutual-b-12", "secret-c-12"}) {
        EXPECT_TRUE(SyslogLacks(mark, szSecret)) << szSecret;
    }
}

TEST(StepIscsi, SectionsThatAreSkipped)
{
    // Each bad section is skipped and logged; the good one is written.
    const struct {
        // The rows sit just outside the limits or just beyond a number: tid 0 and 257, lun -1 and
        // 256, digits followed by letters, an empty value. The session count 4294967297 is 2^32 +
        // 1, which would pass as 1 if it were cut to 32 bits. In the password row the message
        // counts from 0: "bad" is section 1, and password is item 7 in the order OldSection lists
        // its keys, not in the order of the file.
        std::map<std::string, std::string> keys;
        const char *szLog;
    } cases[] = {
        {{{"tid", "0"}}, "Failed, In-Valid tid 0, for iqn.2000-01.com.example:bad in /etc/iscsitrg.conf"},
        {{{"tid", "257"}}, "Failed, In-Valid tid 257, for <any>"},
        {{{"tid", "5x"}}, "Failed, In-Valid tid <any>"},
        {{{"tid", "99999999999"}}, "Failed, In-Valid tid <any>"},
        {{{"lun", "256"}}, "Failed, In-Valid lun 256, for tid 5 in /etc/iscsitrg.conf"},
        {{{"lun", "-1"}}, "Failed, In-Valid lun -1, <any>"},
        {{{"lun", "1x"}}, "Failed, a value of tid 5 is no number in /etc/iscsitrg.conf"},
        {{{"bytes", "12abc"}}, "Failed, a value of tid 5 is no number <any>"},
        {{{"bytes", "-1"}}, "Failed, a value of tid 5 is no number <any>"},
        {{{"max_sessions", "4294967297"}}, "Failed, a value of tid 5 is no number <any>"},
        {{{"recv_seg_bytes", ""}}, "Failed, a value of tid 5 is no number <any>"},
        {{{"password", "<none>"}},
         "Failed to get password in /etc/iscsitrg.conf, the 1 section 7 item is NULL, errno=0X<any>"},
    };
    for (const auto &c : cases) {
        std::map<std::string, std::string> keys = c.keys;
        // Rows that test another key get tid 5, the number their expected messages name. The tid
        // of 0 passed to OldSection below is therefore replaced in each row.
        if (keys.count("tid") == 0) {
            keys["tid"] = "5";
        }
        LayOld(OldSection("good", 1) + OldSection("bad", 0, keys));
        // The good section is the same in each round, so files left by the round before would
        // satisfy the checks below even if this run wrote nothing.
        for (const char *szPath : {ORVA_ISCSI_TARGET_CONF, ORVA_ISCSI_LUN_CONF, ORVA_ISCSI_MAPPING_CONF,
                                   ORVA_ISCSI_ACL_CONF, kBak}) {
            unlink(szPath);
        }
        const size_t mark = SyslogMark();
        // A section skipped for a bad value does not fail the run, unlike a repeated tid or a
        // failed write, which return -1 in the tests below.
        EXPECT_EQ(UpdateMigrateISCSIConf(), 0) << c.szLog;
        EXPECT_TRUE(SyslogHas(mark, std::string("novator_lib:<digits> ") + c.szLog));
        const Loaded l = Load();
        EXPECT_EQ(l.targets.size(), 1u) << c.szLog;
        EXPECT_EQ(l.luns.size(), 1u) << c.szLog;
        EXPECT_EQ(AclCount(1), 1u) << c.szLog;
    }
}

TEST(StepIscsi, TargetLimit)
{
    LayOld(OldSection("a", 1) + OldSection("b", 2) + OldSection("c", 3), 2);
    const size_t mark = SyslogMark();
    // Running into the limit fails the run, but the two targets that fit stay written. The old
    // file stays as well, so nothing about the third target is lost.
    EXPECT_EQ(UpdateMigrateISCSIConf(), -1);
    EXPECT_TRUE(SyslogHas(mark,
                          "novator_lib:<digits> Failed to generate Target Name for iqn.2000-01.com.example:c in "
                          "/etc/iscsitrg.conf, targetNameIndex:3 exceed max_targets:2"));
    const Loaded l = Load();
    ASSERT_EQ(l.targets.size(), 2u);
    EXPECT_STREQ(l.targets.at(1).szName, "Target-1");
    EXPECT_STREQ(l.targets.at(2).szName, "Target-2");
    EXPECT_TRUE(FileExists(kIscsiOldConf));

    // A limit that cannot be read or is no positive number.
    for (const char *szInfo : {"", "max_iscsitrgs=\"0\"\n", "max_iscsitrgs=\"2x\"\n"}) {
        // The old file is still in place from the run above, so the limit is what stops these
        // runs. With the new files removed first, a target file found afterwards could only come
        // from this run.
        for (const char *szPath : {ORVA_ISCSI_TARGET_CONF, ORVA_ISCSI_LUN_CONF, ORVA_ISCSI_MAPPING_CONF,
                                   ORVA_ISCSI_ACL_CONF}) {
            unlink(szPath);
        }
        WriteFile(kInfo, szInfo);
        EXPECT_EQ(UpdateMigrateISCSIConf(), -1) << szInfo;
        EXPECT_FALSE(FileExists(ORVA_ISCSI_TARGET_CONF)) << szInfo;
    }
}

TEST(StepIscsi, WriteFailuresRollBackTheirSection)
{
    // The second section's mapping cannot be stored: its target, access
    // list and LUN go again, the others stay, the old file is kept.
    LayOld(OldSection("a", 1) + OldSection("b", 2) + OldSection("c", 3));
    size_t mark = SyslogMark();
    // The sections are stored one after another, each with its own write of the mapping file, so
    // failing the second flush hits tid 2.
    FaultAdd(FK_OP_FSYNC, "/usr/orva/etc/*iscsi_mapping.conf*", 2, 5, 1);
    EXPECT_EQ(UpdateMigrateISCSIConf(), -1);
    FaultClearAll();
    EXPECT_TRUE(
        SyslogHas(mark, "novator_lib:<digits> Failed to Update mapping lun lid:2 to target tid:2 as mapped_lun:0"));
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> UpdateMigrateISCSIConf, err=-1"));
    // The failure does not end the run: section "c", which comes after the failed one, is migrated
    // in full.
    Loaded l = Load();
    EXPECT_EQ(l.targets.size(), 2u);
    EXPECT_EQ(l.targets.count(2), 0u);
    EXPECT_EQ(l.luns.count(2), 0u);
    EXPECT_EQ(l.lunOfTid, (std::map<int, int>{{1, 0}, {3, 0}}));
    EXPECT_EQ(AclCount(2), 0u);
    EXPECT_EQ(AclCount(3), 1u);
    EXPECT_TRUE(FileExists(kIscsiOldConf));
    EXPECT_FALSE(FileExists(kBak));

    // A second section of a tid would replace the first: skipped, reported.
    for (const char *szPath : {ORVA_ISCSI_TARGET_CONF, ORVA_ISCSI_LUN_CONF, ORVA_ISCSI_MAPPING_CONF,
                               ORVA_ISCSI_ACL_CONF}) {
        unlink(szPath);
    }
    // The sections differ in LUN number and path, so the checks below can tell which one was kept:
    // 4 and /volume1/a.img belong to the first, while the second would give 0 and /dev/sdz.
    LayOld(OldSection("a", 1, {{"lun", "4"}}) + OldSection("b", 1, {{"rootpath", "/dev/sdz"}}));
    mark = SyslogMark();
    EXPECT_EQ(UpdateMigrateISCSIConf(), -1);
    EXPECT_TRUE(
        SyslogHas(mark, "novator_lib:<digits> Failed, tid 1 of iqn.2000-01.com.example:b already migrated<any>"));
    l = Load();
    ASSERT_EQ(l.targets.size(), 1u);
    EXPECT_STREQ(l.targets.at(1).szIqn, "iqn.2000-01.com.example:a");
    EXPECT_STREQ(l.luns.at(1).szRootPath, "/volume1/a.img");
    EXPECT_EQ(l.lunOfTid, (std::map<int, int>{{1, 4}}));
    EXPECT_TRUE(FileExists(kIscsiOldConf));

    // A CHAP secret the target file cannot hold as given is refused and its
    // section rolled back; the secret is never logged.
    for (const char *szPath : {ORVA_ISCSI_TARGET_CONF, ORVA_ISCSI_LUN_CONF, ORVA_ISCSI_MAPPING_CONF,
                               ORVA_ISCSI_ACL_CONF}) {
        unlink(szPath);
    }
    // The quotes are part of the old file's text, so the secret ends in a blank just before the
    // closing quote.
    LayOld(OldSection("a", 1, {{"authen", "yes"}, {"username", "u"}, {"password", "\"blank-at-end \""}}) +
           OldSection("b", 2));
    mark = SyslogMark();
    EXPECT_EQ(UpdateMigrateISCSIConf(), -1);
    EXPECT_TRUE(SyslogHas(mark, "novator_lib:<digits> Failed to Update target tid:1, iqn:iqn.2000-01.com.example:a"));
    EXPECT_TRUE(SyslogLacks(mark, "blank-at-end"));
    l = Load();
    EXPECT_EQ(l.targets.count(1), 0u);
    EXPECT_EQ(l.luns.count(1), 0u);
    EXPECT_EQ(AclCount(1), 0u);
    EXPECT_EQ(l.targets.count(2), 1u);
}

TEST(StepIscsi, NothingToMigrate)
{
    WriteFile(kInfo, "max_iscsitrgs=\"32\"\n");
    // Without an old file the step returns -1, the same result as a second run after a finished
    // migration, and creates nothing.
    EXPECT_EQ(UpdateMigrateISCSIConf(), -1);
    EXPECT_FALSE(FileExists(ORVA_ISCSI_TARGET_CONF));
    // New files beside the old one are what an unfinished run left: they
    // are made again from it.
    for (const char *szNew : {ORVA_ISCSI_TARGET_CONF, ORVA_ISCSI_LUN_CONF, ORVA_ISCSI_MAPPING_CONF,
                              ORVA_ISCSI_ACL_CONF}) {
        LayOld(OldSection("a", 1));
        unlink(kBak);
        // An empty new file must not be taken for a finished migration. From the second round on,
        // the other new files still hold the records of the round before, so the run also has to
        // cope with complete files left beside an old one.
        WriteFile(szNew, "", 0600);
        EXPECT_EQ(UpdateMigrateISCSIConf(), 0) << szNew;
        const Loaded l = Load();
        EXPECT_EQ(l.targets.size(), 1u) << szNew;
        EXPECT_EQ(l.lunOfTid, (std::map<int, int>{{1, 0}})) << szNew;
        // One section, not two: a run over files that already hold tid 1 replaces its access list
        // instead of adding another.
        EXPECT_EQ(AclCount(1), 1u) << szNew;
        EXPECT_FALSE(FileExists(kIscsiOldConf)) << szNew;
        EXPECT_EQ(ReadFile(kBak), OldSection("a", 1)) << szNew;
    }
}

TEST(StepIscsi, OldFileKeptBesideALink)
{
    for (Plant plant : {Plant::kLink, Plant::kDanglingLink}) {
        for (const char *szPath : {ORVA_ISCSI_TARGET_CONF, ORVA_ISCSI_LUN_CONF, ORVA_ISCSI_MAPPING_CONF,
                                   ORVA_ISCSI_ACL_CONF}) {
            unlink(szPath);
        }
        LayOld(OldSection("a", 1));
        Planted planted(kBak, plant);
        EXPECT_EQ(UpdateMigrateISCSIConf(), 0) << PlantName(plant);
        // ReadFile below would follow a link and find the right text even if the old file had been
        // copied through it. This check rules that out: the move must replace the link itself and
        // leave what it points to alone.
        EXPECT_TRUE(planted.Untouched()) << PlantName(plant);
        EXPECT_EQ(ReadFile(kBak), OldSection("a", 1)) << PlantName(plant);
    }
}

// A run cut in the new files or before the old file's rename, then a whole
// run: the files of one uninterrupted run.
TEST(StepIscsi, RunCutThenRunAgain)
{
    // Both names of the old file are compared along with the four new files, so the snapshots also
    // cover whether it was moved aside.
    const std::vector<std::string> paths = {kIscsiOldConf,       kBak,
                                            ORVA_ISCSI_TARGET_CONF, ORVA_ISCSI_LUN_CONF,
                                            ORVA_ISCSI_MAPPING_CONF, ORVA_ISCSI_ACL_CONF};
    auto lay = [&paths] {
        for (const std::string &path : paths) {
            unlink(path.c_str());
        }
        // A LUN number other than the default and a section with a CHAP secret make the files
        // differ from what bare defaults would give, so a value lost in the second run shows up in
        // the comparison.
        LayOld(OldSection("a", 1, {{"lun", "2"}}) +
               OldSection("b", 2, {{"authen", "yes"}, {"username", "u"}, {"password", "secret-b-12"}}));
    };
    lay();
    ASSERT_EQ(UpdateMigrateISCSIConf(), 0);
    const novatortest::Snapshot whole = novatortest::TakeSnapshot(paths);
    // The cuts fall at the first flush of the target file, at the second flush of the LUN file,
    // and at the old file's rename, when the new files are already written but the migration does
    // not yet count as done.
    const struct {
        FkOp op;
        const char *szPattern;
        unsigned nth;
    } cuts[] = {
        {FK_OP_FSYNC, "/usr/orva/etc/*iscsi_target.conf*", 1},
        {FK_OP_FSYNC, "/usr/orva/etc/*iscsi_lun.conf*", 2},
        {FK_OP_RENAME, kIscsiOldConf, 1},
    };
    for (const auto &c : cuts) {
        SCOPED_TRACE(std::string(c.szPattern) + " #" + std::to_string(c.nth));
        lay();
        FaultAdd(c.op, c.szPattern, c.nth, EIO, 1);
        EXPECT_EQ(UpdateMigrateISCSIConf(), -1) << "the old file still stands";
        FaultClearAll();
        // The second run starts on whatever the cut one left and must reach the same files as the
        // reference run, with no record doubled or missing.
        EXPECT_EQ(UpdateMigrateISCSIConf(), 0);
        EXPECT_EQ(novatortest::SnapshotDiff(whole, novatortest::TakeSnapshot(paths)), "");
    }
}
