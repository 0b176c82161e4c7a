// The world of the service data tests: two internal volumes from the real
// space enumeration ("/volume1" on internal "hd" disks, disk container 2;
// "/volume2" on other disks, container 0), an optional USB volume
// "/volumeUSB1/usbshare" through the USB fixtures, the share database over a
// fixture smb.conf, and service control's stand-ins.
#ifndef ORVA_TEST_SVCDATA_FIXTURE_H
#define ORVA_TEST_SVCDATA_FIXTURE_H

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "orva/service_data.h"
#include "sandbox/disk_harness.h"
#include "sandbox/service_harness.h"
#include "sandbox/usb_harness.h"
#include "share/share_test_util.h"
#include "storage/volume_list_fixture.h"

namespace svcdatatest {

// A tmpfs hands out its space in whole pages, so tests that fill a volume to the brim count in
// these: "size=64k" is 16 of them.
constexpr uint64_t kPage = 4096;

// How a volume is laid.
enum class Vol { kRw, kRo, kNone };

// The defaults give two writable internal volumes and no USB disk, so a test sets only what it is
// about. The options go to the tmpfs mount and have no effect on a volume laid as kNone.
struct Layout {
    Vol vol1 = Vol::kRw;
    Vol vol2 = Vol::kRw;
    bool fUsb = false;
    std::string vol1Options = "size=1m";
    std::string vol2Options = "size=1m";
    std::string defaults;  // extra lines of "/etc.defaults/orvainfo.conf"
    std::string shares;    // share sections of smb.conf
};

// The text is put right after the "[global]" section, so it must consist of whole sections, as
// Section makes them.
inline Layout WithShares(const std::string &shares)
{
    Layout layout;
    layout.shares = shares;
    return layout;
}

// The lines are appended as they are, so each needs its own newline.
inline Layout WithDefaults(const std::string &defaults)
{
    Layout layout;
    layout.defaults = defaults;
    return layout;
}

inline void Mount(const char *szPath, Vol vol, const std::string &options)
{
    if (vol == Vol::kNone) {
        // The path still exists, but as a plain folder that is not a mount point.
        orvatest::MkdirP(szPath);
        return;
    }
    orvatest::MountTmpfs(szPath, vol == Vol::kRo ? MS_RDONLY : 0, options);
}

// Gives one line in the form of "/proc/mounts", such as "tmpfs /volume1 tmpfs rw 0 0". A volume
// that is not mounted gives no line at all.
inline std::string MountLine(const char *szPath, Vol vol)
{
    if (vol == Vol::kNone) {
        return "";
    }
    return std::string("tmpfs ") + szPath + " tmpfs " + (vol == Vol::kRo ? "ro" : "rw") + " 0 0\n";
}

// The USB disk "sdb" mounted whole at "/volumeUSB1/usbshare" (a tmpfs of
// 4 MiB over a loop-backed disk for its description).
inline void LayUsbVolume(const std::string &internalLines)
{
    orvatest::WriteFile("/tmp/usbtab", "sdb=x/1/3\n");
    orvatest::UsbDeviceList("T:  Bus=01 Lev=01 Prnt=01 Port=03 Cnt=01 Dev#=  3 Spd=480  MxCh= 0\n"
                            "I:* If#= 0 Alt= 0 #EPs= 2 Cls=08(stor.) Sub=06 Prot=50 Driver=usb-storage\n");
    // "GUID-B" ties the disk to its number: sdb has it in this file, and number 1 has it in the
    // map below. Change both together.
    orvatest::WriteFile("/tmp/usbguidtab", "sdb=GUID-B\n");
    orvatest::WriteFile("/usr/orva/etc/usbno_guid.map", "1=GUID-B\n");
    orvatest::WriteFile("/tmp/usbdiskapplying", "sdb=ready\n");
    orvatest::MakeImage("/tmp/sdb.img", 64ull << 20);
    // A fatal check leaves only this function, so LayWorld would still carry on with its remaining
    // steps.
    ASSERT_FALSE(orvatest::LoopAttach("/tmp/sdb.img", "/dev/sdb").empty());
    orvatest::MountTmpfs("/volumeUSB1/usbshare", 0, "size=4m");
    // The internal volumes' lines are passed in because this text stands for the whole mount list;
    // without them only the USB volume would appear.
    orvatest::FakeProcMounts(internalLines + "/dev/sdb /volumeUSB1/usbshare vfat rw 0 0\n");
}

// Call this first in a test, since it writes the configuration, the shares and the space map that
// the later calls read.
inline void LayWorld(const Layout &layout = Layout())
{
    sharetest::SetUpShares(std::string("[global]\n\tworkgroup=WORK\n") + layout.shares);
    orvatest::WriteFile("/etc.defaults/orvainfo.conf",
                        "maxdisks=\"4\"\nusbportcfg=\"0x6\"\nsupportweb=\"yes\"\nsupportphoto=\"yes\"\n"
                        "support_download=\"yes\"\nsupportmysql=\"yes\"\nsupportsurveillance=\"yes\"\n" +
                            layout.defaults);
    orvatest::WriteFile("/etc/orvainfo.conf", "", 0644);
    // Members inside the unit ("hd") and members that are not.
    orvatest::LiveArray(1, {"hdb1", "hdc1"});
    orvatest::LiveArray(2, {"sdy1", "sdz1"});
    ORVASPACEINFO *pList = nullptr;
    orvatest::VolSpace(&pList, 1, "/volume1");
    orvatest::VolSpace(&pList, 2, "/volume2");
    // The folder has to exist before the map file is written. Both spaces are in one list, which
    // is freed once the map holds them.
    ASSERT_EQ(ORVASpaceTmpFolderCreate(), 0);
    ASSERT_EQ(ORVASpaceMapFileWrite(pList), 0);
    ORVASpaceInfoFree(pList);
    Mount("/volume1", layout.vol1, layout.vol1Options);
    Mount("/volume2", layout.vol2, layout.vol2Options);
    if (layout.fUsb) {
        LayUsbVolume(MountLine("/volume1", layout.vol1) + MountLine("/volume2", layout.vol2));
    }
    orvatest::InstallServiceStandIns();
    for (const char *szTool : {"/usr/orva/bin/orvaacltool", "/usr/orva/bin/orvaindex", "/usr/orva/bin/orvausbcam"}) {
        orvatest::InstallFakeProgram(szTool);
    }
}

// A share section of smb.conf.
inline std::string Section(const std::string &name, const std::string &path)
{
    return "[" + name + "]\n\tpath=" + path + "\n\tguest ok=yes\n\twriteable=yes\n";
}

inline ORVASERVICEINFO Info(int id)
{
    ORVASERVICEINFO info;
    // A check that is not fatal, because the fatal ones cannot be used in a function that returns
    // a value. Both 0 and 1 pass as found.
    EXPECT_GE(ORVAServiceSettingGet(id, &info), 0) << id;
    return info;
}

inline std::string LinkOf(const std::string &linkPath)
{
    char sz[4096];
    const ssize_t cch = readlink(linkPath.c_str(), sz, sizeof(sz) - 1);
    return cch < 0 ? "<none>" : std::string(sz, static_cast<size_t>(cch));
}

inline void Link(const std::string &linkPath, const std::string &target)
{
    orvatest::MkdirP("/var/services", 0777);
    // symlink refuses a name that exists, so an old link goes first; having none is fine. The
    // target need not exist, which the tests use for dangling links.
    unlink(linkPath.c_str());
    ASSERT_EQ(symlink(target.c_str(), linkPath.c_str()), 0);
}

struct Owner {
    uid_t uid;
    gid_t gid;
    mode_t mode;
    bool operator==(const Owner &o) const { return uid == o.uid && gid == o.gid && mode == o.mode; }
};

// Looks at the path itself and does not follow a link. The mask drops the file type, so the mode
// compares with plain values such as 0755. A missing path gives ids of -1 and mode 0.
inline Owner OwnerOf(const std::string &path)
{
    struct stat st = {};
    if (lstat(path.c_str(), &st) != 0) {
        return {static_cast<uid_t>(-1), static_cast<gid_t>(-1), 0};
    }
    return {st.st_uid, st.st_gid, st.st_mode & 07777};
}

// A link to a folder does not count as one, because lstat does not follow it.
inline bool IsDir(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The file-service reloads among service control's calls.
inline int Reloads()
{
    int n = 0;
    for (const std::string &call : orvatest::ServiceJournal()) {
        n += call == "orvasshdutils --hup sftpd" ? 1 : 0;
    }
    return n;
}

// GoogleTest finds this by its name and uses it to show an Owner in a failed check. The mode is
// printed in octal, and the stream is then set back to decimal.
inline void PrintTo(const Owner &o, std::ostream *os)
{
    *os << o.uid << ":" << o.gid << " " << std::oct << o.mode << std::dec;
}

}  // namespace svcdatatest

#endif
