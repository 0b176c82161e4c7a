// Set-up of the share move tests: "/volume1" and "/volume2" are ext4 images
// on loop devices mounted over the volume list's fixture (so a rename
// between them fails with EXDEV, as between two arrays), "/volume3" a small
// ext4 image that fills up; "/volume7" is read-only and "/volume8" not
// mounted (the fixture's). The ACL tool and the media indexer are recorders.
#ifndef ORVA_SHARE_MOVE_TEST_UTIL_H
#define ORVA_SHARE_MOVE_TEST_UTIL_H

#include <errno.h>
#include <fcntl.h>
#include <linux/loop.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <string>

#include "gtest/gtest.h"
#include "sandbox/disk_harness.h"
#include "sandbox/harness.h"
#include "storage/volume_list_fixture.h"

namespace sharemovetest {

constexpr char kAclTool[] = "/usr/orva/bin/orvaacltool";

// "" when loop devices can be had here, else what is missing.
inline std::string LoopDevicesMissing()
{
    struct stat st;
    if (stat("/dev/loop-control", &st) != 0 && mknod("/dev/loop-control", S_IFCHR | 0600, makedev(10, 237)) != 0) {
        return std::string("loop devices: cannot make /dev/loop-control: ") + strerror(errno);
    }
    const int fd = open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        return std::string("loop devices: /dev/loop-control: ") + strerror(errno);
    }
    const int n = ioctl(fd, LOOP_CTL_GET_FREE);
    const int err = errno;
    close(fd);
    return n < 0 ? std::string("loop devices: LOOP_CTL_GET_FREE: ") + strerror(err) : "";
}

// An ext4 image of cbSize bytes mounted at mountPoint.
inline void MountExt4(const std::string &mountPoint, uint64_t cbSize)
{
    const std::string image = "/tmp" + mountPoint + ".img";
    orvatest::MakeExtImage(image, cbSize);
    const std::string dev = orvatest::LoopAttach(image);
    ASSERT_FALSE(dev.empty());
    orvatest::MountDevice(dev, mountPoint, "ext4");
}

class ShareMoveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string missing = LoopDevicesMissing();
        if (!missing.empty()) {
            GTEST_SKIP() << missing;
        }
        orvatest::LayInternalVolumes({{12, "/volume2"}});
        ASSERT_NO_FATAL_FAILURE(MountExt4("/volume1", 16 << 20));
        ASSERT_NO_FATAL_FAILURE(MountExt4("/volume2", 16 << 20));
        for (const char *szTool : {kAclTool, "/usr/orva/bin/orvaindex"}) {
            orvatest::InstallFakeProgram(szTool);
        }
    }
};

// Every entry below dir but the attribute stores (whose modes are their
// own): a before-and-after picture of a tree.
inline std::string Tree(const std::string &dir)
{
    return orvatest::TreePicture(dir, "@eaDir");
}

// The names in dir but the attribute store, sorted, blank-separated.
inline std::string Names(const std::string &dir)
{
    std::string out;
    orvatest::RunProgram({"/bin/sh", "-c", "ls -A \"$0\" | grep -vx @eaDir | LC_ALL=C sort | tr '\\n' ' '", dir}, &out);
    while (!out.empty() && out.back() == ' ') {
        out.pop_back();
    }
    return out;
}

inline bool Exists(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

inline unsigned ModeOf(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

}  // namespace sharemovetest

#endif
