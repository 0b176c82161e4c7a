// Shares of the backup work: encryption test, folder lists, the remount of
// an encrypted share and a free share name.
#include <unistd.h>

#include "bkpwork_fixture.h"
#include "orva/log.h"
#include "orva/share.h"
#include "shareset/share_set_test_util.h"

using namespace bkpworktest;

// The share is the first part of a folder path, with or without a leading slash and whatever its
// case: /photo/2019 and /Photo/x give one photo, video/a gives video. An encrypted share is listed
// as @photo@.
TEST(BkpShareList, ByFoldersOnceEachEncryptedMarked)
{
    struct Case {
        bool fPhotoEncrypted;
        std::vector<std::string> expected;
    } cases[] = {{true, {"@photo@", "video"}}, {false, {"photo", "video"}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fPhotoEncrypted);
        LayShares("", c.fPhotoEncrypted);
        List folders = MakeList({"/photo/2019", "video/a", "/Photo/x"});
        // Starts as null because the call makes the list itself; the caller frees it, once per
        // round.
        OLIBSZLIST *pslShares = nullptr;
        ASSERT_EQ(ORVABkpGetShareListByFolders(folders.get(), &pslShares), 0);
        EXPECT_EQ(Items(pslShares), c.expected);
        OLIBCSzListFree(pslShares);
    }
    EXPECT_EQ(checkIsEncryptShare("vault"), 1);  // locked counts as encrypted
    EXPECT_EQ(checkIsEncryptShare("video"), 0);
}

TEST(BkpShareList, ByFoldersFailures)
{
    LayShares();
    size_t mark = SyslogMark();
    // The good folder stands before the unknown one, so the call fails with a list already made.
    List folders = MakeList({"/video/a", "/nosuch/b"});
    OLIBSZLIST *pslShares = nullptr;
    EXPECT_EQ(ORVABkpGetShareListByFolders(folders.get(), &pslShares), -1);
    EXPECT_TRUE(SyslogHas(mark, "worklist_check_is_encrypt_share:<digits> ORVAShareGet[nosuch] Failed"));
    EXPECT_TRUE(SyslogHas(mark, "worklist_get_share_list_by_folders:<digits> checkIsEncryptShare() failed."));
    EXPECT_NE(pslShares, nullptr);  // the caller's to free (LSan checks it is the only block)
    OLIBCSzListFree(pslShares);

    List given = MakeList({"x"});
    // A pointer that already holds a list is refused and the list stays as it was, with no video
    // added. pslGiven only borrows it; given keeps ownership.
    OLIBSZLIST *pslGiven = given.get();
    EXPECT_EQ(ORVABkpGetShareListByFolders(folders.get(), &pslGiven), -1);
    EXPECT_EQ(Items(pslGiven), std::vector<std::string>{"x"});
    EXPECT_EQ(ORVABkpGetShareListByFolders(nullptr, &pslShares), -1);
    EXPECT_EQ(checkIsEncryptShare(nullptr), -1);
}

namespace {

constexpr char kMount[] = "/bin/mount";

// Puts fakes in place of mount, umount and keyctl, so no real mount is touched; mountExit is the
// exit code of the fake mount.
void RemountFixture(int mountExit)
{
    LayShares();
    FakeProgram mount;
    mount.exitCode = mountExit;
    InstallFakeProgram(kMount, mount);
    InstallFakeProgram("/bin/umount");
    InstallFakeProgram("/usr/orva/sbin/keyctl");
    MkdirP("/volume1/photo");
}

}  // namespace

TEST(BkpRemountEncShare, RemountsAMountedEncryptedShare)
{
    RemountFixture(0);
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVABkpRemountEncShare("photo", "/volume1/@photo@", "/volume1/photo"), 0);
    const std::vector<FakeCall> calls = FakeProgramCalls(kMount);
    ASSERT_EQ(calls.size(), 1u);
    // The encrypted directory is the source and stands before the mount point, the order in which
    // mount takes them.
    EXPECT_EQ(calls[0].argv, (std::vector<std::string>{kMount, "-t", "ecryptfs", "-o", "remount",
                                                        "/volume1/@photo@", "/volume1/photo"}));
    EXPECT_FALSE(SyslogHas(mark, "<any>Remount<any>"));
    EXPECT_FALSE(FileExists("/var/log/orvabackup.log"));
}

// A remount that fails: logged, recorded in the backup log, and the share
// locked through the encryption action, whose new state the share set
// stores.
TEST(BkpRemountEncShare, FailedRemountLocksTheShare)
{
    using namespace sharesettest;
    LayWorld(Section("photo", "/volume1/photo", "\tencryption=yes\n"));
    MkdirP("/volume1/photo");
    FakeProgram mount;
    mount.exitCode = 1;
    InstallFakeProgram(kMount, mount);
    InstallFakeProgram("/bin/umount");
    InstallFakeProgram("/usr/orva/sbin/keyctl");
    // @1 is replaced by the share name, which gives the line "Remount of photo failed" looked for
    // in the export below.
    WriteFile("/usr/orva/orvasdk/texts/enu/events", "[12400000]\n12400016=Remount of @1 failed\n");
    auto encState = [] {
        // The share is fetched anew on each call, so a change made by the lock shows up. 0xFF
        // stands for a share not found and equals neither 2 nor 3, the states expected before and
        // after.
        ORVASHARE *p = sharetest::GetShare("photo");
        uint32_t state = p != nullptr ? p->status & ORVA_SHARE_ENC_MASK : 0xFF;
        ORVAShareFree(p);
        return state;
    };
    ASSERT_EQ(encState(), 2u);
    size_t mark = SyslogMark();
    // The result is 0 although the remount failed: the caller learns of it from the logs and the
    // share's state, not from the return value.
    EXPECT_EQ(ORVABkpRemountEncShare("photo", "/volume1/@photo@", "/volume1/photo"), 0);
    EXPECT_EQ(FakeProgramCalls(kMount).size(), 1u);
    EXPECT_TRUE(SyslogHas(mark, "worklist_remount_enc_share:<digits> Remount /volume1/photo failed."));
    ASSERT_EQ(ORVALogGet1(ORVA_LOG_CLASS_BKP, "/tmp/bkp.txt", nullptr), 0);
    const std::string exported = ReadFile("/tmp/bkp.txt");
    EXPECT_NE(exported.find("\tRemount of photo failed\n"), std::string::npos) << exported;
    // rfind with position 0 matches only at the very start, so the export must begin with the
    // level.
    EXPECT_EQ(exported.rfind("2\t", 0), 0u) << exported;  // level 2
    // Locked: unmounted, and the state stored.
    const std::vector<FakeCall> umounts = FakeProgramCalls("/bin/umount");
    ASSERT_EQ(umounts.size(), 1u);
    EXPECT_EQ(umounts[0].argv, (std::vector<std::string>{"/bin/umount", "-fk", "/volume1/photo"}));
    EXPECT_EQ(encState(), 3u);
    EXPECT_FALSE(SyslogHas(mark, "<any>Lock photo failed.<any>"));
}

TEST(BkpRemountEncShare, OnlyMountedEncryptedSharesAreRemounted)
{
    RemountFixture(0);
    // Nothing to do counts as success: vault is locked and video is not encrypted, so both return
    // 0 without a mount call. An unknown share or a null argument returns -1 instead.
    EXPECT_EQ(ORVABkpRemountEncShare("vault", "/volume1/@vault@", "/volume1/vault"), 0);
    EXPECT_EQ(ORVABkpRemountEncShare("video", "/volume1/@video@", "/volume1/video"), 0);
    EXPECT_TRUE(FakeProgramCalls(kMount).empty());
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVABkpRemountEncShare("nosuch", "/volume1/@x@", "/volume1/x"), -1);
    EXPECT_TRUE(SyslogHas(mark, "worklist_remount_enc_share:<digits> Fail get the share :[nosuch]."));
    EXPECT_EQ(ORVABkpRemountEncShare(nullptr, "/a", "/b"), -1);
    EXPECT_EQ(ORVABkpRemountEncShare("photo", nullptr, "/b"), -1);
    EXPECT_EQ(ORVABkpRemountEncShare("photo", "/a", nullptr), -1);
    EXPECT_TRUE(FakeProgramCalls(kMount).empty());
}

TEST(BkpAvailShareName, FirstFreeNumber)
{
    LayShares(ShareSection("base_1", "/volume1/base_1") + ShareSection("base_2", "/volume1/base_2"));
    // Numbers are tried from 1 up: base_1 and base_2 are taken, so the answer is base_3. The
    // string belongs to the caller, who releases it with free.
    char *sz = ORVABkpGetAvailShareName("base");
    ASSERT_NE(sz, nullptr);
    EXPECT_STREQ(sz, "base_3");
    free(sz);
    sz = ORVABkpGetAvailShareName("video");
    ASSERT_NE(sz, nullptr);
    EXPECT_STREQ(sz, "video_1");
    free(sz);
    EXPECT_EQ(ORVABkpGetAvailShareName(""), nullptr);
    EXPECT_EQ(ORVABkpGetAvailShareName(nullptr), nullptr);
}

TEST(BkpAvailShareName, AllNinetyNineTaken)
{
    std::string extra;
    for (int n = 1; n <= 99; n++) {
        extra += ShareSection("b_" + std::to_string(n), "/volume1/b_" + std::to_string(n));
    }
    LayShares(extra);
    // The search ends at 99: with b_1 to b_99 taken the answer is null, not b_100.
    EXPECT_EQ(ORVABkpGetAvailShareName("b"), nullptr);
    // A number already at the end is not counted on; the suffix goes after the whole name, its
    // case kept.
    char *sz = ORVABkpGetAvailShareName("B_1");  // "B_1_1" is free
    ASSERT_NE(sz, nullptr);
    EXPECT_STREQ(sz, "B_1_1");
    free(sz);
}
