// iSCSI configuration writers: ORVAISCSIConfTargetAdd and the other adding
// and removing functions, ORVAISCSIConfSectionEnum.
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>

#include "iscsi_fixture.h"
#include "space_lock_holder.h"

using namespace orvatest;

namespace {

// Makes the folders but none of the four configuration files, so a test that writes nothing starts
// from missing files. The volume folder is needed because a LUN on a volume is refused when its
// folder is absent.
class IscsiWrite : public ::testing::Test {
protected:
    void SetUp() override
    {
        MkdirP("/usr/orva/etc");
        MkdirP("/volume1/@iSCSI");  // where the sample LUNs live
    }
};

// The four files with one section each, for refusals to leave alone.
void WriteAllFiles()
{
    // Target 1 and LUN 1 are there already, so a writer given id 1 has to replace a section, and
    // its failure is logged as set section; the failure of a new one is logged as add section.
    WriteFile(kTargetConf, "[iSCSI_T1]\n\ttid=1\n\tname=old\n", 0600);
    WriteFile(kLunConf, "[iSCSI_L1]\n\tlid=1\n", 0644);
    WriteFile(kMappingConf, "[iSCSI_MAP_T1_L1]\n\ttid=1\n\tlid=1\n\tlun=0\n", 0644);
    WriteFile(kAclConf, "[iSCSI_ACL_T1_iqn.a]\n\tauthority=1\n", 0644);
}

std::string AllFiles()
{
    return ReadFile(kTargetConf) + "|" + ReadFile(kLunConf) + "|" + ReadFile(kMappingConf) + "|" + ReadFile(kAclConf);
}

}  // namespace

TEST_F(IscsiWrite, AddingIntoMissingFilesMakesEachWithOneSection)
{
    ISCSI_TARGET_NODE target = SampleTarget(1);
    std::unique_ptr<ISCSI_LUN_NODE, decltype(&free)> pLun(NewSampleLun(3), &free);
    // With the umask at zero, the modes checked at the end are those the writers ask for. Under a
    // usual umask such as 022, a file created with 0666 would pass for 0644. The umask is
    // process-wide, so it is put back right after the writes.
    mode_t old = umask(0);
    EXPECT_EQ(ORVAISCSIConfTargetAdd(&target), 0);
    EXPECT_EQ(ORVAISCSIConfLunAdd(pLun.get()), 0);
    EXPECT_EQ(ORVAISCSIConfMappingAdd(1, 3, 0), 0);
    EXPECT_EQ(ORVAISCSIConfACLAdd(1, "iqn.1991-05.com.example:host", 2), 0);
    umask(old);

    // One authType becomes two keys: the sample's type 2 gives authen=yes and mutual=yes. The
    // other flags are written as yes or no, except bkp_obj, which is a number.
    const Sections targetWant = {{"iSCSI_T1",
                                  {{"tid", "1"},
                                   {"name", "tgt-1"},
                                   {"iqn", "iqn.2000-01.com.example:tgt-1"},
                                   {"enabled", "yes"},
                                   {"authen", "yes"},
                                   {"username", "chap-user-7"},
                                   {"password", "Chap-S3cret-42"},
                                   {"mutual", "yes"},
                                   {"mutual_username", "mutual-user-9"},
                                   {"mutual_password", "Mutual-S3cret-99"},
                                   {"hdr_chksum", "yes"},
                                   {"data_chksum", "no"},
                                   {"send_seg_bytes", "65536"},
                                   {"recv_seg_bytes", "262144"},
                                   {"max_sessions", "4"},
                                   {"bkp_obj", "0"}}}};
    EXPECT_EQ(ParseSections(ReadFile(kTargetConf)), targetWant);
    const Sections lunWant = {{"iSCSI_L3",
                               {{"lid", "3"},
                                {"name", "lun-3"},
                                {"rootpath", "/volume1/@iSCSI/lun3"},
                                {"bytes", "5368709120"},
                                {"pre_alloc", "yes"},
                                {"bkp_obj", "0"},
                                {"vaai_support", "no"}}}};
    EXPECT_EQ(ParseSections(ReadFile(kLunConf)), lunWant);
    const Sections mapWant = {{"iSCSI_MAP_T1_L3", {{"tid", "1"}, {"lid", "3"}, {"lun", "0"}}}};
    EXPECT_EQ(ParseSections(ReadFile(kMappingConf)), mapWant);
    // Target and initiator stand in the section name and nowhere else, so removal has to parse
    // names to find a target's sections; authority is the single key.
    const Sections aclWant = {{"iSCSI_ACL_T1_iqn.1991-05.com.example:host", {{"authority", "2"}}}};
    EXPECT_EQ(ParseSections(ReadFile(kAclConf)), aclWant);

    // The target file holds the CHAP passwords and is for its owner alone; the other three are
    // readable by all users.
    EXPECT_EQ(FileMode(kTargetConf), 0600u);
    EXPECT_EQ(FileMode(kLunConf), 0644u);
    EXPECT_EQ(FileMode(kMappingConf), 0644u);
    EXPECT_EQ(FileMode(kAclConf), 0644u);
}

TEST_F(IscsiWrite, ReadableTargetFileIsNarrowedOwnerKept)
{
    WriteFile(kTargetConf,
              "[iSCSI_T2]\n\ttid=2\n\tname=two\n\tiqn=iqn.two\n\tenabled=no\n\tauthen=no\n\tusername=\n"
              "\tpassword=other\n\tmutual=no\n\tmutual_username=\n\tmutual_password=\n\thdr_chksum=no\n"
              "\tdata_chksum=no\n\tsend_seg_bytes=0\n\trecv_seg_bytes=0\n",
              0644, 1000, 1000);
    // Section 1 is added beside section 2 here; the later call finds section 1 and replaces it.
    // Both ways have to end at 0600 and keep uid 1000, although a rewrite ends in a rename, and a
    // file newly made for that would belong to the user of the writing process.
    ISCSI_TARGET_NODE target = SampleTarget(1);
    EXPECT_EQ(ORVAISCSIConfTargetAdd(&target), 0);
    struct stat st;
    ASSERT_EQ(stat(kTargetConf, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_uid, 1000u);
    EXPECT_EQ(st.st_gid, 1000u);
    // And when the section is replaced through the safe rewrite.
    WriteFile(kTargetConf, ReadFile(kTargetConf), 0640, 1000, 1000);
    target.nMaxSessions = 8;
    EXPECT_EQ(ORVAISCSIConfTargetAdd(&target), 0);
    ASSERT_EQ(stat(kTargetConf, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_uid, 1000u);
    EXPECT_EQ(ParseSections(ReadFile(kTargetConf))[1].second["max_sessions"], "8");
}

TEST_F(IscsiWrite, ReplacingKeepsUnknownKeysCommentsAndOtherSections)
{
    // Holds three things that a rewrite from the record alone would lose: a key the record does
    // not have, a comment line between the keys, and the section that follows.
    const std::string before = "[iSCSI_T1]\n\ttid=1\n\tname=old\n\tcustom=keep me\n# note by hand\n\tpassword=old\n";
    const std::string other = "[iSCSI_T2]\n\ttid=2\n\tname=two\n\tiqn=iqn.two\n\tenabled=no\n\tauthen=no\n"
                              "\tusername=\n\tpassword=pw2\n\tmutual=no\n\tmutual_username=\n"
                              "\tmutual_password=\n\thdr_chksum=no\n\tdata_chksum=no\n\tsend_seg_bytes=0\n"
                              "\trecv_seg_bytes=0\n";
    WriteFile(kTargetConf, before + other, 0600);
    ISCSI_TARGET_NODE target = SampleTarget(1);
    ASSERT_EQ(ORVAISCSIConfTargetAdd(&target), 0);
    std::string text = ReadFile(kTargetConf);
    Sections sections = ParseSections(text);
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[0].first, "iSCSI_T1");
    EXPECT_EQ(sections[0].second["custom"], "keep me");
    EXPECT_EQ(sections[0].second["name"], "tgt-1");
    EXPECT_EQ(sections[0].second["password"], "Chap-S3cret-42");
    // The 16 keys that the writer sets plus custom make 17. Of the 16, tid, name and password were
    // there before, so 13 were added.
    EXPECT_EQ(sections[0].second.size(), 17u);
    EXPECT_NE(text.find("# note by hand\n"), std::string::npos);
    EXPECT_NE(text.find(other), std::string::npos);
    // The replaced name and password were both the word old, so its absence from the whole text
    // shows that no stale line was kept beside a new one.
    EXPECT_EQ(text.find("old"), std::string::npos);
    // A header without keys is filled, not added twice (nor refused).
    WriteFile(kTargetConf, "[iSCSI_T3]\n" + other, 0600);
    target.tid = 3;
    // A section without keys makes the loader fail, and a writer of some other section is refused
    // because of it. Writing this very section is the way out of that state, so it has to succeed.
    ASSERT_EQ(ORVAISCSIConfTargetAdd(&target), 0);
    sections = ParseSections(ReadFile(kTargetConf));
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[0].first, "iSCSI_T3");
    EXPECT_EQ(sections[0].second["tid"], "3");
}

TEST_F(IscsiWrite, AuthenticationKeys)
{
    // Type 5 is none of the known ones and reads back with both switches empty. The loop keeps
    // writing target 1, so that row also shows that the yes values of the row before do not
    // survive.
    struct Case {
        uint32_t authType;
        const char *szAuthen;
        const char *szMutual;
    } const cases[] = {{0, "no", "no"}, {1, "yes", "no"}, {2, "yes", "yes"}, {5, "", ""}};
    for (const Case &c : cases) {
        ISCSI_TARGET_NODE target = SampleTarget(1);
        target.authType = c.authType;
        if (c.authType == 1) {
            target.szMutualUser[0] = '\0';  // cleared: written empty
        }
        ASSERT_EQ(ORVAISCSIConfTargetAdd(&target), 0) << c.authType;
        Keys keys = ParseSections(ReadFile(kTargetConf)).at(0).second;
        EXPECT_EQ(keys["authen"], c.szAuthen) << c.authType;
        EXPECT_EQ(keys["mutual"], c.szMutual) << c.authType;
        // The record's CHAP fields are written as they stand.
        EXPECT_EQ(keys["username"], kChapUser);
        EXPECT_EQ(keys["mutual_username"], c.authType == 1 ? "" : "mutual-user-9");
        EXPECT_EQ(keys["mutual_password"], "Mutual-S3cret-99");
    }
}

namespace {

// The sample as it stands is accepted, so a refusal can be put down to the one field that pfnSet
// changes. Lambdas without captures convert to this plain function pointer, which lets a table row
// hold its whole case.
int TargetWith(void (*pfnSet)(ISCSI_TARGET_NODE *))
{
    ISCSI_TARGET_NODE target = SampleTarget(1);
    pfnSet(&target);
    return ORVAISCSIConfTargetAdd(&target);
}

// Writes LUN 1 each time, so repeated accepted calls replace one section and do not pile up. A
// path longer than the field would be cut by snprintf without notice.
int LunWithRoot(const char *szRoot)
{
    std::unique_ptr<ISCSI_LUN_NODE, decltype(&free)> pLun(NewSampleLun(1), &free);
    snprintf(pLun->szRootPath, sizeof(pLun->szRootPath), "%s", szRoot);
    return ORVAISCSIConfLunAdd(pLun.get());
}

}  // namespace

TEST_F(IscsiWrite, RefusedValuesLeaveEveryFileAlone)
{
    WriteAllFiles();
    const std::string before = AllFiles();
    // Static, because the rows are plain function pointers: their lambdas cannot capture, but may
    // name a local with static storage. 224 is one more than the 223 characters accepted in the
    // next test.
    static const std::string s_long224(224, 'i');
    // Gives a path without any .. that still leaves the volume: /volume1/out/shadow leads to
    // /etc/shadow, so looking at the text of the path is not enough to refuse it.
    ASSERT_EQ(symlink("/etc", "/volume1/out"), 0);
    // The number rows sit just outside the ranges: tid 1 to 256, lid 1 to 1024, lun 0 to 255,
    // authority 0 to 3. A line break in a value matters because what follows it would be read as a
    // line of its own, as in the target name that carries a whole access section header.
    struct Case {
        const char *szName;
        int (*pfn)();
    } const cases[] = {
        {"mapping lid 0", [] { return ORVAISCSIConfMappingAdd(1, 0, 0); }},
        {"mapping lid 1025", [] { return ORVAISCSIConfMappingAdd(1, 1025, 0); }},
        {"mapping lun -1", [] { return ORVAISCSIConfMappingAdd(1, 1, -1); }},
        {"mapping lun 256", [] { return ORVAISCSIConfMappingAdd(1, 1, 256); }},
        {"mapping tid 257", [] { return ORVAISCSIConfMappingAdd(257, 1, 0); }},
        {"access tid 0", [] { return ORVAISCSIConfACLAdd(0, "iqn.a", 0); }},
        {"access tid 257", [] { return ORVAISCSIConfACLAdd(257, "iqn.a", 0); }},
        {"access authority 4", [] { return ORVAISCSIConfACLAdd(1, "iqn.a", 4); }},
        {"access authority -1", [] { return ORVAISCSIConfACLAdd(1, "iqn.a", -1); }},
        {"null initiator", [] { return ORVAISCSIConfACLAdd(1, nullptr, 0); }},
        {"initiator with a blank", [] { return ORVAISCSIConfACLAdd(1, "iqn.a b", 0); }},
        {"initiator with ]", [] { return ORVAISCSIConfACLAdd(1, "iqn]x", 0); }},
        {"initiator with [", [] { return ORVAISCSIConfACLAdd(1, "iqn[x", 0); }},
        {"initiator with a tab", [] { return ORVAISCSIConfACLAdd(1, "iqn\tx", 0); }},
        {"initiator with LF", [] { return ORVAISCSIConfACLAdd(1, "x\n[iSCSI_ACL_T1_evil", 0); }},
        {"initiator with DEL", [] { return ORVAISCSIConfACLAdd(1, "iqn\x7fx", 0); }},
        {"empty initiator", [] { return ORVAISCSIConfACLAdd(1, "", 0); }},
        {"initiator of 224", [] { return ORVAISCSIConfACLAdd(1, s_long224.c_str(), 0); }},
        {"null target", [] { return ORVAISCSIConfTargetAdd(nullptr); }},
        {"null LUN", [] { return ORVAISCSIConfLunAdd(nullptr); }},
        {"name with a section",
         [] { return TargetWith([](ISCSI_TARGET_NODE *p) { strcpy(p->szName, "x\n[iSCSI_ACL_T1_evil]"); }); }},
        {"password with CR", [] { return TargetWith([](ISCSI_TARGET_NODE *p) { strcpy(p->szPassword, "p\rw"); }); }},
        {"password with a leading blank",
         [] { return TargetWith([](ISCSI_TARGET_NODE *p) { strcpy(p->szPassword, " pw"); }); }},
        {"password with a trailing tab",
         [] { return TargetWith([](ISCSI_TARGET_NODE *p) { strcpy(p->szPassword, "pw\t"); }); }},
        {"password in quotes",
         [] { return TargetWith([](ISCSI_TARGET_NODE *p) { strcpy(p->szPassword, "\"pw\""); }); }},
        {"mutual user with LF",
         [] { return TargetWith([](ISCSI_TARGET_NODE *p) { strcpy(p->szMutualUser, "u\n"); }); }},
        {"iqn not terminated",
         [] { return TargetWith([](ISCSI_TARGET_NODE *p) { memset(p->szIqn, 'q', sizeof(p->szIqn)); }); }},
        {"user not terminated",
         [] { return TargetWith([](ISCSI_TARGET_NODE *p) { memset(p->szUser, 'u', sizeof(p->szUser)); }); }},
        {"LUN root /tmp/x", [] { return LunWithRoot("/tmp/x"); }},
        {"LUN root relative", [] { return LunWithRoot("volume1/x"); }},
        {"LUN root climbing out of its volume", [] { return LunWithRoot("/volume1/../etc/shadow"); }},
        {"LUN root climbing out of volumeX", [] { return LunWithRoot("/volumeX/../etc/shadow"); }},
        {"LUN root through a link out of the volume", [] { return LunWithRoot("/volume1/out/shadow"); }},
        {"LUN root /etc", [] { return LunWithRoot("/etc/shadow"); }},
        {"LUN device climbing out of /dev", [] { return LunWithRoot("/dev/../etc/shadow"); }},
        {"LUN device ending in ..", [] { return LunWithRoot("/dev/vg1/.."); }},
        {"LUN device not below /dev", [] { return LunWithRoot("/devil/x"); }},
        {"LUN name with LF", [] {
             std::unique_ptr<ISCSI_LUN_NODE, decltype(&free)> pLun(NewSampleLun(1), &free);
             strcpy(pLun->szName, "n\n[iSCSI_L9]");
             return ORVAISCSIConfLunAdd(pLun.get());
         }},
    };
    // Refused before the lock: every file's lock is held elsewhere meanwhile.
    SpaceLockHolder holderLun(0x8);
    SpaceLockHolder holderTarget(0x10);
    SpaceLockHolder holderMapping(0x20);
    SpaceLockHolder holderAcl(0x40);
    for (const Case &c : cases) {
        size_t mark = SyslogMark();
        OLIBCErrSet(0);
        auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(c.pfn(), -1) << c.szName;
        // Reaching for a held lock would cost up to 10 seconds, as the loading tests measure, so
        // half a second tells a refusal made beforehand from one made after waiting.
        EXPECT_LT(SecondsSince(t0), 0.5) << c.szName;
        EXPECT_EQ(OLIBCErrGet(), 0x0D00u) << c.szName;
        EXPECT_TRUE(SyslogHas(mark, "iscsi_conf_<any>_add:<digits> Bad parameters")) << c.szName;
    }
    EXPECT_EQ(AllFiles(), before);
}

TEST_F(IscsiWrite, EdgeValuesAreAcceptedAndLoadBackUnchanged)
{
    ISCSI_TARGET_NODE target = SampleTarget(1);
    // Counterparts of the refused values: an equals sign inside the password, a blank inside the
    // name, a single quote mark inside or in front. Blanks at the edges and quotes at both ends
    // were refused above.
    strcpy(target.szPassword, "p=w");
    strcpy(target.szName, "a b");
    strcpy(target.szUser, "x\"y");
    strcpy(target.szMutualUser, "\"only-leading");
    ASSERT_EQ(ORVAISCSIConfTargetAdd(&target), 0);
    EXPECT_EQ(ORVAISCSIConfMappingAdd(1, 1024, 0), 0);
    EXPECT_EQ(ORVAISCSIConfMappingAdd(256, 1, 255), 0);
    EXPECT_EQ(ORVAISCSIConfACLAdd(256, std::string(223, 'i').c_str(), 3), 0);
    EXPECT_EQ(ORVAISCSIConfACLAdd(1, "iqn.x=y", 0), 0);
    // A device name below "/dev" need not be there yet; a LUN file on a
    // volume may be (its folder must).
    EXPECT_EQ(LunWithRoot("/dev/vg1/iscsi_0"), 0);
    WriteFile("/volume1/@iSCSI/lun1", "", 0600);
    EXPECT_EQ(LunWithRoot("/volume1/@iSCSI/lun1"), 0);
    EXPECT_EQ(LunWithRoot(""), 0);

    ISCSI_FILTER filter = Filter(0x5000);
    ISCSI_TARGET conf = EmptyConf();
    ASSERT_EQ(ORVAISCSIConfGet(&filter, &conf), 0);
    ASSERT_EQ(conf.nTarget, 1);
    ISCSI_TARGET_NODE *pLoaded = Nodes<ISCSI_TARGET_NODE>(&conf.targetList)[0];
    EXPECT_STREQ(pLoaded->szPassword, "p=w");
    EXPECT_STREQ(pLoaded->szName, "a b");
    EXPECT_STREQ(pLoaded->szUser, "x\"y");
    EXPECT_STREQ(pLoaded->szMutualUser, "\"only-leading");
    ASSERT_EQ(conf.nMapping, 2);
    EXPECT_EQ(Nodes<ISCSI_MAPPING_NODE>(&conf.mappingList)[0]->lid, 1024);
    EXPECT_EQ(Nodes<ISCSI_MAPPING_NODE>(&conf.mappingList)[1]->lun, 255);
    ORVAISCSIConfFree(&conf);

    OLIBSZLIST *pslNames = nullptr;
    ASSERT_EQ(ORVAISCSIConfSectionEnum(kAclConf, &pslNames), 2);
    // The longest accepted name: 15 characters of prefix with a three-digit tid plus 223 of
    // initiator make 238, and all must come back. The second name holds an equals sign, which must
    // not make the header line pass for a key.
    EXPECT_STREQ(pslNames->item[0], ("iSCSI_ACL_T256_" + std::string(223, 'i')).c_str());
    EXPECT_STREQ(pslNames->item[1], "iSCSI_ACL_T1_iqn.x=y");
    OLIBCSzListFree(pslNames);
}

TEST_F(IscsiWrite, RemovingTargetOneRemovesOnlyItsAccessSections)
{
    WriteFile(kTargetConf, "[iSCSI_T1]\n\ttid=1\n[iSCSI_T10]\n\ttid=10\n", 0600);
    // iSCSI_ACL_T1 is also the beginning of the names for targets 10 and 11, so matching by that
    // prefix would take their sections along. The whole number has to equal 1.
    const std::string acl = "[iSCSI_ACL_T1_iqn.a]\n\tauthority=1\n"
                            "[iSCSI_ACL_T10_iqn.a]\n\tauthority=1\n"
                            "[iSCSI_ACL_T1_iqn.b]\n\tauthority=2\n"
                            "[iSCSI_ACL_T11_iqn.c]\n\tauthority=3\n";
    WriteFile(kAclConf, acl);
    ISCSI_TARGET_NODE target;
    memset(&target, 0, sizeof(target));
    target.tid = 1;
    EXPECT_EQ(ORVAISCSIConfTargetRemove(&target), 0);
    // The remaining section has no key but tid, which the loader would not accept, yet the removal
    // goes through: unlike adding, it does not insist on a loadable file.
    EXPECT_EQ(ReadFile(kTargetConf), "[iSCSI_T10]\n\ttid=10\n");
    EXPECT_EQ(ReadFile(kAclConf), "[iSCSI_ACL_T10_iqn.a]\n\tauthority=1\n[iSCSI_ACL_T11_iqn.c]\n\tauthority=3\n");
    // Nothing left to remove: still success; missing files too.
    EXPECT_EQ(ORVAISCSIConfTargetRemove(&target), 0);
    ASSERT_EQ(unlink(kAclConf), 0);
    EXPECT_EQ(ORVAISCSIConfACLRemove(1, "iqn.a"), 0);
    EXPECT_FALSE(FileExists(kAclConf));
}

TEST_F(IscsiWrite, MalformedAccessNameIsPassedOverAndReported)
{
    WriteFile(kAclConf, "[iSCSI_ACL_T1_iqn.a]\n\tauthority=1\n"
                        "[bogus]\n\tauthority=1\n"
                        "[iSCSI_ACL_T1_]\n\tauthority=1\n"
                        "[iSCSI_ACL_T99999999999999999999_iqn.big]\n\tauthority=1\n"
                        "[iSCSI_ACL_T1_iqn.b]\n\tauthority=2\n"
                        "[iSCSI_ACL_T10_iqn.c]\n\tauthority=3\n");
    size_t mark = SyslogMark();
    // Bad names do not stop the work: iqn.a before them and iqn.b after them are both removed, and
    // -1 then tells that some names could not be parsed. So a -1 from here does not mean that the
    // file is unchanged.
    EXPECT_EQ(ORVAISCSIConfTargetACLsRemove(1), -1);
    // Three kinds of bad name stay: no access prefix at all, an empty initiator, and a tid too
    // large for an integer. The last section is well formed but belongs to target 10.
    EXPECT_EQ(ReadFile(kAclConf), "[bogus]\n\tauthority=1\n"
                                  "[iSCSI_ACL_T1_]\n\tauthority=1\n"
                                  "[iSCSI_ACL_T99999999999999999999_iqn.big]\n\tauthority=1\n"
                                  "[iSCSI_ACL_T10_iqn.c]\n\tauthority=3\n");
    const std::string logged = "iscsi_conf_target_acls_remove:<digits> Failed to get tid and InitiatorIQN form ";
    EXPECT_TRUE(SyslogHas(mark, logged + "bogus"));
    EXPECT_TRUE(SyslogHas(mark, logged + "iSCSI_ACL_T1_"));
    // The lock was given back.
    int semid = ORVASpaceLock(0x40, 0);
    EXPECT_GE(semid, 0);
    ORVASpaceUnlock(semid);
    // Access names are removable whatever they hold.
    EXPECT_EQ(ORVAISCSIConfACLRemove(1, ""), 0);
    EXPECT_EQ(ORVAISCSIConfACLRemove(0, "x"), -1);  // tid out of range
    // The section with the empty initiator, passed over by the bulk removal, goes when it is named
    // directly, although adding such a name is refused.
    EXPECT_EQ(ReadFile(kAclConf).find("[iSCSI_ACL_T1_]"), std::string::npos);
}

TEST_F(IscsiWrite, FailedRewriteLeavesTheFileAndNamesIt)
{
    struct Case {
        FkOp op;
        const char *szFile;
        const char *szMessage;
    } const cases[] = {
        {FK_OP_RENAME, kTargetConf,
         "iscsi_write_section:<digits> Failed to set section: iSCSI_T1 from /usr/orva/etc/iscsi_target.conf, "
         "errno=0x<any>"},
        {FK_OP_FSYNC, kTargetConf,
         "iscsi_write_section:<digits> Failed to set section: iSCSI_T1 from /usr/orva/etc/iscsi_target.conf, "
         "errno=0x<any>"},
        {FK_OP_RENAME, kLunConf,
         "iscsi_write_section:<digits> Failed to set section: iSCSI_L1 from /usr/orva/etc/iscsi_lun.conf, "
         "errno=0x<any>"},
    };
    for (const Case &c : cases) {
        WriteAllFiles();
        const std::string before = ReadFile(c.szFile);
        size_t mark = SyslogMark();
        // The star lets the fault also hit a temporary file whose path begins with that of the
        // configuration file.
        FaultAdd(c.op, std::string(c.szFile) + "*");
        OLIBCErrSet(0);
        int ret;
        if (c.szFile == kTargetConf) {
            ISCSI_TARGET_NODE target = SampleTarget(1);
            ret = ORVAISCSIConfTargetAdd(&target);
        } else {
            std::unique_ptr<ISCSI_LUN_NODE, decltype(&free)> pLun(NewSampleLun(1), &free);
            ret = ORVAISCSIConfLunAdd(pLun.get());
        }
        FaultClearAll();
        EXPECT_EQ(ret, -1) << c.szMessage;
        EXPECT_EQ(OLIBCErrGet(), 0x8100u) << c.szMessage;
        EXPECT_EQ(ReadFile(c.szFile), before) << c.szMessage;
        EXPECT_TRUE(SyslogHas(mark, c.szMessage));
        std::string out;
        // The pattern wants a dot and more after .conf, so the four files themselves do not match
        // but a leftover with such a suffix does.
        RunProgram({"/usr/bin/find", "/usr/orva/etc", "-name", "*.conf.*"}, &out);
        EXPECT_EQ(out, "") << "temporary file left";
    }
    // A section into a missing file: the file reaches its name whole or not
    // at all, whichever part of its writing fails (a power cut there).
    for (FkOp op : {FK_OP_FLUSH, FK_OP_FSYNC, FK_OP_RENAME}) {
        unlink(kMappingConf);
        // The leading star also covers a temporary name with something in front of
        // iscsi_mapping.conf. One hit, checked below, shows that the fault was really met and that
        // the failed step was not tried again.
        const int id = FaultAdd(op, "/usr/orva/etc/*iscsi_mapping.conf*");
        EXPECT_EQ(ORVAISCSIConfMappingAdd(2, 2, 0), -1) << op;
        EXPECT_EQ(FaultHits(id), 1u) << op;
        FaultClearAll();
        EXPECT_EQ(OLIBCErrGet(), 0x8100u) << op;
        EXPECT_FALSE(FileExists(kMappingConf)) << op;
    }
}

TEST_F(IscsiWrite, SecretsReachNoLogLine)
{
    // Taken once at the start, so the lines of all the failures below are searched together at the
    // end. The order of steps matters: the first ones need the section missing, and those after
    // the successful add need it there.
    size_t mark = SyslogMark();
    ISCSI_TARGET_NODE target = SampleTarget(1);
    // Refused: the secret with a line break.
    ISCSI_TARGET_NODE bad = target;
    strcpy(bad.szPassword, "Chap-S3cret-42\n");
    EXPECT_EQ(ORVAISCSIConfTargetAdd(&bad), -1);
    // The file cannot be made.
    FaultAdd(FK_OP_OPEN, kTargetConf, 1, 5, 0);
    EXPECT_EQ(ORVAISCSIConfTargetAdd(&target), -1);
    FaultClearAll();
    // The new section cannot be written.
    FaultAdd(FK_OP_FSYNC, "/usr/orva/etc/*iscsi_target.conf*");
    EXPECT_EQ(ORVAISCSIConfTargetAdd(&target), -1);
    FaultClearAll();
    ASSERT_EQ(ORVAISCSIConfTargetAdd(&target), 0);
    // The existing section cannot be read, then cannot be replaced.
    FaultAdd(FK_OP_READ, kTargetConf);
    EXPECT_EQ(ORVAISCSIConfTargetAdd(&target), -1);
    FaultClearAll();
    FaultAdd(FK_OP_RENAME, std::string(kTargetConf) + "*");
    EXPECT_EQ(ORVAISCSIConfTargetAdd(&target), -1);
    FaultClearAll();
    // Loading: a file that cannot be read, a section without keys, one
    // without a required key.
    ISCSI_FILTER filter = Filter(0x1000);
    ISCSI_TARGET conf = EmptyConf();
    FaultAdd(FK_OP_READ, kTargetConf, 1, 5, 0);
    EXPECT_EQ(ORVAISCSIConfGet(&filter, &conf), -1);
    FaultClearAll();
    std::string text = ReadFile(kTargetConf);
    WriteFile(kTargetConf, text + "[iSCSI_T9]\n", 0600);
    EXPECT_EQ(ORVAISCSIConfGet(&filter, &conf), -1);
    // Cuts out the iqn line alone: everything before its tab, then everything after the newline
    // that ends it. The section that fails to load therefore still contains the user names and
    // passwords.
    WriteFile(kTargetConf, text.substr(0, text.find("\tiqn=")) + text.substr(text.find('\n', text.find("\tiqn=")) + 1),
              0600);
    EXPECT_EQ(ORVAISCSIConfGet(&filter, &conf), -1);
    // Removal that cannot rewrite.
    WriteFile(kTargetConf, text, 0600);
    FaultAdd(FK_OP_RENAME, std::string(kTargetConf) + "*");
    EXPECT_EQ(ORVAISCSIConfTargetRemove(&target), -1);
    FaultClearAll();

    std::vector<std::string> lines = SyslogTextsSince(mark);
    // Nine calls fail above. Without a lower bound on the lines, a log that caught nothing would
    // pass the search below.
    EXPECT_GE(lines.size(), 8u);
    for (const std::string &line : lines) {
        EXPECT_EQ(line.find(kSecret), std::string::npos) << line;
        EXPECT_EQ(line.find(kChapUser), std::string::npos) << line;
        EXPECT_EQ(line.find("Mutual-S3cret-99"), std::string::npos) << line;
    }
    // These lines show that the steps failed where they were meant to, and that a message may name
    // the file, the section and the missing key, but not a secret value.
    EXPECT_TRUE(SyslogHas(mark, "iscsi_write_section:<digits> Failed to touch /usr/orva/etc/iscsi_target.conf"));
    EXPECT_TRUE(SyslogHas(mark, "iscsi_write_section:<digits> Failed to add section: iSCSI_T1 from "
                                "/usr/orva/etc/iscsi_target.conf, errno=0x<any>"));
    EXPECT_TRUE(SyslogHas(mark, "iscsi_write_section:<digits> Failed to get section: iSCSI_T1 from "
                                "/usr/orva/etc/iscsi_target.conf, errno=0x<any>"));
    EXPECT_TRUE(SyslogHas(mark, "iscsi_load:<digits> Failed to get section 'iSCSI_T9' of "
                                "/usr/orva/etc/iscsi_target.conf, errno=0X<any>"));
    EXPECT_TRUE(SyslogHas(mark, "iscsi_target_struct_create:<digits> Failed to get iqn in "
                                "/usr/orva/etc/iscsi_target.conf, errno=0X<any>"));
    EXPECT_TRUE(SyslogHas(mark, "iscsi_conf_target_load:<digits> Failed to create target structure, tid:1"));
    EXPECT_TRUE(SyslogHas(mark, "iscsi_write_section:<digits> Failed to remove section: iSCSI_T1 from "
                                "/usr/orva/etc/iscsi_target.conf, errno=0x<any>"));
}

TEST_F(IscsiWrite, SectionEnum)
{
    // An address that must not be followed, used as a marker: a missing file gives 0 and leaves
    // the pointer as it was. A caller that frees the list whatever the count has to set the
    // pointer to null first.
    OLIBSZLIST *pslNames = reinterpret_cast<OLIBSZLIST *>(0x1);
    EXPECT_EQ(ORVAISCSIConfSectionEnum(kLunConf, &pslNames), 0);
    EXPECT_EQ(pslNames, reinterpret_cast<OLIBSZLIST *>(0x1));
    EXPECT_EQ(ORVAISCSIConfSectionEnum(nullptr, &pslNames), -1);
    // The bracketed word behind the hash is part of a comment and must not be counted. The
    // sections stand in the order 2, 1, so the result shows file order, not sorted order.
    WriteFile(kLunConf, "[iSCSI_L2]\n\tlid=2\n# [not]\n[iSCSI_L1]\n\tlid=1\n");
    pslNames = nullptr;
    ASSERT_EQ(ORVAISCSIConfSectionEnum(kLunConf, &pslNames), 2);
    EXPECT_STREQ(pslNames->item[0], "iSCSI_L2");
    EXPECT_STREQ(pslNames->item[1], "iSCSI_L1");
    OLIBCSzListFree(pslNames);
}
