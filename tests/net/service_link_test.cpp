// Service links under "/var/services" and service configuration files.
#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "orva/error.h"
#include "orva/service.h"
#include "sandbox/disk_harness.h"
#include "sandbox/harness.h"
#include "sandbox/staged_swap_harness.h"

using namespace orvatest;

namespace {

std::string LinkOf(const std::string &path)
{
    char sz[4096];
    // readlink writes no terminating NUL, so the string must be built from the returned count.
    const ssize_t cch = readlink(path.c_str(), sz, sizeof(sz) - 1);
    return cch < 0 ? std::string("<none>") : std::string(sz, static_cast<size_t>(cch));
}

// "/var/services" is a folder of root's that only root may write.
void ExpectRootsFolder()
{
    // lstat looks at the name itself: a link to a proper folder of root's would satisfy stat, but
    // fails the S_ISDIR check here. A failed ASSERT leaves just this helper, and the calling test
    // goes on.
    struct stat st;
    ASSERT_EQ(lstat("/var/services", &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The mask 07777 takes in the setuid, setgid and sticky bits as well, so a folder with mode
    // 01755 fails too.
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_gid, 0u);
}

void Defaults()
{
    WriteFile("/etc.defaults/orvainfo.conf", "maxdisks=\"4\"\nsupportweb=\"yes\"\n", 0644);
}

}  // namespace

TEST(ServiceLink, SetReplacesAFileAtTheLinkFolder)
{
    Defaults();
    MountTmpfs("/volume1");
    MkdirP("/volume1/web");
    // Whichever kind of thing stands there, one of these two calls removes it: rmdir an empty
    // folder, unlink a file or a link. The other call fails, so neither result is checked.
    rmdir("/var/services");
    unlink("/var/services");
    WriteFile("/var/services", "not a folder", 0644);
    ASSERT_EQ(ORVAServiceLinkSet(ORVA_SERVICE_WEB, "/volume1/web"), 0);
    ExpectRootsFolder();
    EXPECT_EQ(LinkOf("/var/services/web"), "/volume1/web");
    ORVASERVICEINFO info;
    // 1 is the answer for a link whose folder exists, which is why "/volume1/web" was made first.
    EXPECT_EQ(ORVAServiceSettingGet(ORVA_SERVICE_WEB, &info), 1);
    EXPECT_EQ(info.fLinked, 1);
    EXPECT_STREQ(info.szVolume, "/volume1");
}

// Root follows every link in "/var/services": whatever stood there before,
// no one else may repoint one afterwards, and no link of his stays.
TEST(ServiceLink, OnlyRootMayRepointALink)
{
    Defaults();
    MountTmpfs("/volume1");
    MkdirP("/volume1/web");
    const char kRootOnly[] = "/root-only";
    struct Start {
        const char *szWhat;
        // The third start captures kRootOnly by reference, so these functions may run only while
        // this test's frame is alive.
        std::function<void()> make;
    } const starts[] = {
        {"none", [] {}},
        {"an open folder of his with his link",
         [] {
             MkdirP("/var/services");
             ASSERT_EQ(chmod("/var/services", 0777), 0);
             ASSERT_EQ(chown("/var/services", kSwapUser, kSwapUser), 0);
             // The link is made as the other user, so that the link as well as the folder belongs
             // to him when the service call finds it.
             ASSERT_EQ(AsHimNow([] { return symlink("/etc", "/var/services/homes"); }), 0);
         }},
        {"a link to root's folder", [&] { ASSERT_EQ(symlink(kRootOnly, "/var/services"), 0); }},
    };
    for (const Start &start : starts) {
        SCOPED_TRACE(start.szWhat);
        // rm -rf removes a link itself, not what it points to, and accepts missing names, so this
        // resets the state whichever start ran before. The root-only folder must be remade before
        // start.make(), because the third start links to it.
        ASSERT_EQ(RunProgram({"/bin/rm", "-rf", "/var/services", kRootOnly}), 0);
        ASSERT_EQ(mkdir(kRootOnly, 0700), 0);
        start.make();
        ASSERT_EQ(ORVAServiceLinkSet(ORVA_SERVICE_WEB, "/volume1/web"), 0);
        ExpectRootsFolder();
        // With the third start, a call that followed the link would create "web" inside the
        // root-only folder or change its mode from 0700 to 0755. The empty picture and the mode
        // check below rule out both.
        EXPECT_EQ(TreePicture(kRootOnly), "");
        struct stat st;
        ASSERT_EQ(lstat(kRootOnly, &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        // This matters for the second start, where "homes" was planted: the old folder's content
        // must not be carried over into root's.
        EXPECT_EQ(LinkOf("/var/services/homes"), "<none>");
        // The condition groups as (unlink worked || symlink worked) ? 0 : errno. If either change
        // succeeds the result is 0 and the test fails. If both fail, errno is that of symlink,
        // which is EACCES in a 0755 folder owned by root.
        const int err = AsHimNow([] {
            return unlink("/var/services/web") == 0 || symlink("/etc", "/var/services/photo") == 0 ? 0 : errno;
        });
        EXPECT_EQ(err, EACCES);
        EXPECT_EQ(LinkOf("/var/services/web"), "/volume1/web");
        EXPECT_EQ(LinkOf("/var/services/photo"), "<none>");
    }
}

TEST(ServiceLink, SetAgainReplacesAndBadIdSetsNothing)
{
    Defaults();
    MountTmpfs("/volume1");
    MountTmpfs("/volume2");
    MkdirP("/volume1/web");
    MkdirP("/volume2/web");
    ASSERT_EQ(ORVAServiceLinkSet(ORVA_SERVICE_WEB, "/volume1/web"), 0);
    // symlink fails on a name that exists, so the second call has to replace the link instead of
    // just creating it.
    ASSERT_EQ(ORVAServiceLinkSet(ORVA_SERVICE_WEB, "/volume2/web"), 0);
    EXPECT_EQ(LinkOf("/var/services/web"), "/volume2/web");

    const size_t mark = SyslogMark();
    // The folder is the one accepted above, so the id alone can cause the refusal. The link still
    // pointing to "/volume2/web" shows that the call changed nothing.
    EXPECT_EQ(ORVAServiceLinkSet(12, "/volume1/web"), -1);
    EXPECT_TRUE(SyslogHas(mark, "service_link_set(<digits>)[D00] Failed to get service info : id = 12"));
    EXPECT_EQ(LinkOf("/var/services/web"), "/volume2/web");

    // The error code is cleared before the call, so the 0x0D00 read afterwards can't be left over
    // from the bad id.
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAServiceLinkSet(ORVA_SERVICE_WEB, ""), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_EQ(ORVAServiceLinkSet(ORVA_SERVICE_WEB, nullptr), -1);
    EXPECT_EQ(LinkOf("/var/services/web"), "/volume2/web");
}

// Every service follows its link as root: it never leads off a volume.
TEST(ServiceLink, FolderOffAVolumeIsRefused)
{
    Defaults();
    MountTmpfs("/volume1");
    MkdirP("/volume1/web");
    ASSERT_EQ(symlink("/etc", "/volume1/out"), 0);
    // A good link is set first, so that a refused call has something it could damage. The loop
    // checks after each folder that the link is unchanged.
    ASSERT_EQ(ORVAServiceLinkSet(ORVA_SERVICE_WEB, "/volume1/web"), 0);
    // The first five begin with "/volume" and would pass a plain prefix check. "/volume1/../etc"
    // ends at "/etc", "/volumeX/../" at the root folder, and "/volume1/out" is a link to "/etc",
    // so dots and links must be resolved first. "/volume1/web/.." stays on the volume but is its
    // top folder, which is refused too. The last one is relative.
    for (const char *szFolder : {"/volume1/../etc", "/volume1/web/..", "/volumeX/../", "/volume1/out",
                                 "/volume1/out/cron.d", "/etc", "/tmp/web", "volume1/web"}) {
        OLIBCErrSet(0);
        const size_t mark = SyslogMark();
        EXPECT_EQ(ORVAServiceLinkSet(ORVA_SERVICE_WEB, szFolder), -1) << szFolder;
        EXPECT_EQ(OLIBCErrGet(), 0x0D00u) << szFolder;
        // The expected message quotes the failed condition and its result 0, which ties the
        // refusal to the volume check and not to another argument check.
        EXPECT_TRUE(SyslogHas(mark, "service_link_set:<digits> Invaild Argument "
                                    "(ORVAVolumePathWillBeOnVolume(szFolder) == 1)=[0]"))
            << szFolder;
        EXPECT_EQ(LinkOf("/var/services/web"), "/volume1/web") << szFolder;
    }
}

TEST(ServiceLink, Remove)
{
    Defaults();
    MkdirP("/var/services");
    unlink("/var/services/web");
    // Removing a link that is not there counts as success, so callers need not look first.
    EXPECT_EQ(ORVAServiceLinkRemove(ORVA_SERVICE_WEB), 0);  // nothing there

    // This test makes no "/volume1/web": removal works on the link's name and does not need its
    // target.
    ASSERT_EQ(symlink("/volume1/web", "/var/services/web"), 0);
    EXPECT_EQ(ORVAServiceLinkRemove(ORVA_SERVICE_WEB), 0);
    EXPECT_EQ(LinkOf("/var/services/web"), "<none>");

    // unlink can't remove a folder, so a real folder in the link's place gives -1 and stays, even
    // when it is empty.
    MkdirP("/var/services/photo");
    const size_t mark = SyslogMark();
    EXPECT_EQ(ORVAServiceLinkRemove(ORVA_SERVICE_PHOTO), -1);
    EXPECT_TRUE(SyslogHas(mark, "service_link_remove(<digits>)[<any>] unlink : /var/services/photo"));
    EXPECT_TRUE(FileExists("/var/services/photo"));
    EXPECT_EQ(ORVAServiceLinkRemove(0), -1);
}

TEST(ServiceConf, Install)
{
    WriteFile("/tmp/src/ftp.conf", "new\n", 0644);
    WriteFile("/usr/orva/etc/services.d/ftp.conf", "old\n", 0644);
    // The second argument picks the destination: 1 is "/usr/orva/etc/services.d", 2 is
    // "/usr/local/etc/services.d", and 3 is refused below. The file keeps its own name, and an
    // existing file of that name is replaced.
    EXPECT_EQ(ORVAServiceConfInstall("/tmp/src/ftp.conf", 1), 0);
    EXPECT_EQ(ReadFile("/usr/orva/etc/services.d/ftp.conf"), "new\n");

    // Missing folders are made with their parents; an odd name is one word.
    MountTmpfs("/usr/local");
    // The leading dash and the blanks would turn into options and separate words if the name went
    // unguarded through a command line.
    WriteFile("/tmp/src/-rf my conf", "odd\n", 0644);
    EXPECT_EQ(ORVAServiceConfInstall("/tmp/src/-rf my conf", 2), 0);
    EXPECT_EQ(ReadFile("/usr/local/etc/services.d/-rf my conf"), "odd\n");

    OLIBCErrSet(0);
    const size_t mark = SyslogMark();
    // The log line carries the code 0x0700 together with the inner verify function that set it, so
    // the error must still hold that value when the installer logs it.
    EXPECT_EQ(ORVAServiceConfInstall("/tmp/src/missing.conf", 1), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0700u);
    EXPECT_TRUE(SyslogHas(mark, "service_conf_install:<digits> Source configure file does not exist "
                                "(/tmp/src/missing.conf)[0x0700 service_conf_file_verify:<digits>]"));
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAServiceConfInstall("/tmp/src/ftp.conf", 3), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_EQ(ORVAServiceConfInstall(nullptr, 1), -1);
}

TEST(ServiceConf, FailedMkdirEndsTheCall)
{
    WriteFile("/tmp/src/ftp.conf", "new\n", 0644);
    MountTmpfs("/usr/local");
    // This must come after the mount, which would otherwise hide the file. A plain file at "etc"
    // can't hold "services.d", so creating the folder fails, and the call has to stop there
    // without removing the file.
    WriteFile("/usr/local/etc", "a file in the way", 0644);
    OLIBCErrSet(0);
    const size_t mark = SyslogMark();
    EXPECT_EQ(ORVAServiceConfInstall("/tmp/src/ftp.conf", 2), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x3C00u);
    EXPECT_TRUE(SyslogHas(mark, "service_conf_install:<digits> mkdir fail for path /usr/local/etc/services.d<any>"));
    EXPECT_EQ(ReadFile("/usr/local/etc"), "a file in the way");
}

TEST(ServiceConf, Verify)
{
    WriteFile("/tmp/src/a.conf", "x", 0644);
    MkdirP("/tmp/dir");
    EXPECT_EQ(ORVAServiceConfFileVerify("/tmp/src/a.conf", "/tmp/dir"), 0);
    WriteFile("/tmp/dir/a.conf", "y", 0644);
    OLIBCErrSet(0);
    // A name already taken in the folder is refused with 0xC000, although the contents differ. The
    // installer, by contrast, succeeds over an existing "ftp.conf" in the Install test, so it
    // doesn't treat a taken name as a failure.
    EXPECT_EQ(ORVAServiceConfFileVerify("/tmp/src/a.conf", "/tmp/dir"), -1);
    EXPECT_EQ(OLIBCErrGet(), 0xC000u);
    // No reset is needed before this call: the code left behind is 0xC000, so reading 0x0D00
    // proves that this call set its own.
    EXPECT_EQ(ORVAServiceConfFileVerify("/tmp/src/a.conf", nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
}
