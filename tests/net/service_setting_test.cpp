/*
 * Checks how a service's state is read back from two things on disk: the support keys in
 * "/etc.defaults/orvainfo.conf" and the service's link in "/var/services". The tests set these up
 * first, then query by id, by name or by link path. A settings query answers 1 for a link whose
 * folder exists, 0 when the service is not linked, and -1 when refused. The name lookup answers
 * with an id, or 0 when it has none to give.
 */
#include <string.h>
#include <unistd.h>

#include <string>

#include "orva/error.h"
#include "orva/service.h"
#include "sandbox/harness.h"

using orvatest::MkdirP;
using orvatest::WriteFile;

namespace {

// symlink fails on an existing name, so an old link is removed first; that result is ignored
// because there may be none. The target need not exist, which the tests below use for dangling
// links.
void Link(const std::string &target, const std::string &link)
{
    MkdirP("/var/services");
    unlink(link.c_str());
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0) << link;
}

}  // namespace

TEST(ServiceSetting, SpoolNeedsNoKey)
{
    WriteFile("/etc.defaults/orvainfo.conf", "maxdisks=\"4\"\n", 0644);
    ORVASERVICEINFO info;
    // The struct is filled with non-zero bytes, so the zeros and empty strings expected below must
    // have been written by the call.
    memset(&info, 0x5A, sizeof(info));
    EXPECT_EQ(ORVAServiceSettingGet(8, &info), 0);
    EXPECT_EQ(info.id, 8);
    EXPECT_STREQ(info.szName, "spool");
    EXPECT_STREQ(info.szLinkPath, "/var/services/printer");
    EXPECT_STREQ(info.szDataFolder, "@spool");
    // The defaults file holds no support key, yet the service counts as supported.
    EXPECT_EQ(info.fSupported, 1);
    EXPECT_EQ(info.fLinked, 0);
    EXPECT_STREQ(info.szLinkTarget, "");
    EXPECT_STREQ(info.szVolume, "");
    EXPECT_EQ(info.fExternal, 0);
    EXPECT_EQ(info.shareType, 0);
    EXPECT_EQ(info.placement, 0);
    EXPECT_EQ(info.volumeKinds, 1u);
}

TEST(ServiceSetting, DatabaseFolderLiesOnItsVolume)
{
    // The capital in "Yes" is deliberate: the value is matched without regard to case.
    WriteFile("/etc.defaults/orvainfo.conf", "maxdisks=\"4\"\nsupportmysql=\"Yes\"\n", 0644);
    MkdirP("/volume2/@database/mysql");
    Link("/volume2/@database/mysql", "/var/services/mysql");
    ORVASERVICEINFO info;
    EXPECT_EQ(ORVAServiceSettingGet(ORVA_SERVICE_MYSQL, &info), 1);
    EXPECT_EQ(info.fLinked, 1);
    EXPECT_EQ(info.fSupported, 1);
    EXPECT_STREQ(info.szLinkTarget, "/volume2/@database/mysql");
    // The volume is the part of the target before the data folder: "/volume2/@database/mysql" less
    // "@database/mysql" leaves "/volume2".
    EXPECT_STREQ(info.szVolume, "/volume2");
    EXPECT_STREQ(info.szDataFolder, "@database/mysql");
    EXPECT_EQ(info.fExternal, 0);
}

TEST(ServiceSetting, UsbLinkIsExternal)
{
    WriteFile("/etc.defaults/orvainfo.conf", "maxdisks=\"4\"\nsupport_download=\"yes\"\n", 0644);
    Link("/volumeUSB1/usbshare/@download", "/var/services/download");
    ORVASERVICEINFO info;
    // The folder is gone with the disk: not linked, still on that volume.
    EXPECT_EQ(ORVAServiceSettingGet(ORVA_SERVICE_DOWNLOAD, &info), 0);
    EXPECT_EQ(info.fLinked, 0);
    // Here the volume has two path parts, so cutting the target after its first part would wrongly
    // give "/volumeUSB1". It is worked out from the link's text, since the folder doesn't exist.
    EXPECT_STREQ(info.szVolume, "/volumeUSB1/usbshare");
    EXPECT_STREQ(info.szDataFolder, "@download");
    EXPECT_EQ(info.volumeKinds, 13u);
    EXPECT_EQ(info.fExternal, 1);
    EXPECT_EQ(info.fSupported, 1);
}

TEST(ServiceSetting, IdsOfNames)
{
    // Names match in any case, and photo is switched on by either of two keys. "homes" needs no
    // key, while "download" gives 0 even with its key set to yes.
    struct Case {
        const char *szDefaults;
        const char *szName;
        int id;
    } const cases[] = {
        {"supportphoto=\"yes\"\n", "PHOTO", 2},
        {"supportmediaservice=\"yes\"\n", "photo", 2},
        {"supportphoto=\"no\"\n", "PHOTO", 0},
        {"support_download=\"yes\"\n", "download", 0},
        {"", "homes", 10},
        {"supportitunes=\"yes\"\n", "Music", 6},
        {"netbkp=\"yes\"\n", "netbackup", 3},
        {"supportweb=\"yes\"\n", "pgsql", 0},
    };
    for (const Case &c : cases) {
        // The file is written anew for each case, so a key from an earlier case can't support a
        // later one.
        WriteFile("/etc.defaults/orvainfo.conf", std::string("maxdisks=\"4\"\n") + c.szDefaults, 0644);
        EXPECT_EQ(ORVAServiceIdGet(c.szName), c.id) << c.szName << " " << c.szDefaults;
    }
    OLIBCErrSet(0);
    // 0 is also the answer for an unsupported service, so the return value alone does not tell a
    // refused name from that.
    EXPECT_EQ(ORVAServiceIdGet(""), 0);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_EQ(ORVAServiceIdGet(nullptr), 0);
}

TEST(ServiceSetting, Refusals)
{
    ORVASERVICEINFO info;
    for (const int id : {0, 12, -1}) {
        OLIBCErrSet(0);
        EXPECT_EQ(ORVAServiceSettingGet(id, &info), -1) << id;
        EXPECT_EQ(OLIBCErrGet(), 0x0D00u) << id;
    }
    EXPECT_EQ(ORVAServiceSettingGet(1, nullptr), -1);
    char szTarget[52];
    char szVolume[52];
    // An empty link path and a target buffer of size zero are refused, though the other arguments
    // are usable.
    EXPECT_EQ(ORVAServiceVolumeGetByLink("", szTarget, sizeof(szTarget), szVolume, sizeof(szVolume)), -1);
    EXPECT_EQ(ORVAServiceVolumeGetByLink("/var/services/web", szTarget, 0, szVolume, sizeof(szVolume)), -1);
    // Not a link: unreadable.
    WriteFile("/var/services/web", "", 0644);
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAServiceVolumeGetByLink("/var/services/web", szTarget, sizeof(szTarget), szVolume, sizeof(szVolume)),
              -1);
    EXPECT_EQ(OLIBCErrGet(), 0x8000u);
    // A target that does not fit is refused, never cut into another path.
    Link("/volume1/" + std::string(60, 'w'), "/var/services/photo");
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAServiceVolumeGetByLink("/var/services/photo", szTarget, sizeof(szTarget), szVolume,
                                         sizeof(szVolume)),
              -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0100u);
}
