/*
 * Gives tests real file systems, loop devices and made-up mount tables. MountScratchFs is the
 * longest path: it makes a sparse image with MakeImage, formats it with RunProgram, attaches it
 * through LoopAttach and mounts the device. The descriptors in g_loopFds are the shared state that
 * keeps attached devices alive. Most helpers report trouble as test failures, whereas
 * MountScratchFs also returns the name of a missing requirement.
 */
#include "disk_harness.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/loop.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "harness.h"
#include "smart_harness.h"

namespace orvatest {

namespace {

// Loop devices stay attached while their descriptor is open: kept to the end
// of the process, then the kernel detaches them (autoclear).
std::vector<int> g_loopFds;

// The kernel's own number is read from sysfs, as "7:3" for loop3. Without a readable entry the
// number is computed from major 7 with n as the minor, which holds for the default numbering only.
dev_t LoopDevNumber(int n)
{
    char szFile[96];
    snprintf(szFile, sizeof(szFile), "/sys/devices/virtual/block/loop%d/dev", n);
    unsigned maj = 0, min = 0;
    if (FILE *fp = fopen(szFile, "re")) {
        int nScanned = fscanf(fp, "%u:%u", &maj, &min);
        fclose(fp);
        if (nScanned == 2) {
            return makedev(maj, min);
        }
    }
    return makedev(7, static_cast<unsigned>(n));
}

void MakeNode(const std::string &path, mode_t type, dev_t dev)
{
    // An existing node is accepted as it is, so helpers may ask for the same node repeatedly; its
    // type and number are not compared.
    if (mknod(path.c_str(), type | 0600, dev) != 0 && errno != EEXIST) {
        ADD_FAILURE() << "mknod " << path << ": " << strerror(errno);
    }
}

}  // namespace

void MountTmpfs(const std::string &path, unsigned long flags, const std::string &options)
{
    MkdirP(path);
    ASSERT_EQ(mount("tmpfs", path.c_str(), "tmpfs", flags, options.empty() ? nullptr : options.c_str()), 0)
        << "mount tmpfs on " << path << ": " << strerror(errno);
}

void MountDevice(const std::string &dev, const std::string &path, const std::string &type, unsigned long flags)
{
    MkdirP(path);
    ASSERT_EQ(mount(dev.c_str(), path.c_str(), type.c_str(), flags, nullptr), 0)
        << "mount " << dev << " on " << path << ": " << strerror(errno);
}

std::string MountScratchFs(const std::string &type, const std::string &path, const std::vector<std::string> &moreArgs)
{
    const std::string mkfs = "/sbin/mkfs." + type;
    if (access(mkfs.c_str(), X_OK) != 0) {
        // A non-empty answer names what the machine lacks, here the program and its package, and
        // lets the caller tell that from a failed test. An empty one means that nothing was found
        // lacking, not that every step worked: a failed mkfs or mount is recorded as a test
        // failure and also gives "".
        return mkfs + " (package " + (type == "btrfs" ? "btrfs-progs" : "e2fsprogs") + ")";
    }
    if (access("/dev/loop-control", F_OK) != 0 && mknod("/dev/loop-control", S_IFCHR | 0600, makedev(10, 237)) != 0) {
        return std::string("loop devices: cannot make /dev/loop-control: ") + strerror(errno);
    }
    const int fdCtl = open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    const int n = fdCtl >= 0 ? ioctl(fdCtl, LOOP_CTL_GET_FREE) : -1;
    // errno is saved at once because close may overwrite it before the message is made.
    const int err = errno;
    if (fdCtl >= 0) {
        close(fdCtl);
    }
    if (n < 0) {
        return std::string("loop devices: ") + strerror(err);
    }
    static int s_n;
    const std::string image = "/dev/shm/scratch" + std::to_string(++s_n) + "." + type;
    const bool fBtrfs = type == "btrfs";
    // The shift by 20 turns MiB into bytes: 256 gives 268435456. The image is sparse, so it takes
    // up memory in /dev/shm only as blocks are written.
    MakeImage(image, (fBtrfs ? 256ull : 128ull) << 20);
    std::vector<std::string> argv = {mkfs, "-q"};
    if (fBtrfs) {
        argv.push_back("-f");
    } else {
        // -F lets mke2fs format a regular file without asking, and -N fixes the number of inodes
        // instead of deriving it from the size.
        argv.insert(argv.end(), {"-F", "-N", "65536"});
    }
    // The caller's arguments come after the defaults and before the image, which has to be the
    // last operand.
    argv.insert(argv.end(), moreArgs.begin(), moreArgs.end());
    argv.push_back(image);
    std::string out;
    const int ws = RunProgram(argv, &out);
    if (!WIFEXITED(ws) || WEXITSTATUS(ws) != 0) {
        ADD_FAILURE() << mkfs << " " << image << ": status " << ws << "\n" << out;
        return "";
    }
    const std::string dev = LoopAttach(image);
    MkdirP(path);
    if (!dev.empty() && mount(dev.c_str(), path.c_str(), type.c_str(), 0, nullptr) != 0) {
        // ENODEV from mount means that the kernel does not know this file system type, so it
        // counts as a missing requirement and not as a failure.
        if (errno == ENODEV) {
            return "the kernel's " + type + " file system";
        }
        ADD_FAILURE() << "mount " << dev << " on " << path << ": " << strerror(errno);
    }
    EXPECT_EQ(chmod(path.c_str(), 01777), 0) << path;  // every user may make names there, as in "/tmp"
    return "";
}

void Unmount(const std::string &path)
{
    ASSERT_EQ(umount2(path.c_str(), 0), 0) << "umount " << path << ": " << strerror(errno);
}

void FakeProcMounts(const std::string &content)
{
    static int s_n;
    // A new fixture file for each call leaves the content behind an earlier bind mount untouched.
    std::string fixture = "/.sandbox/mounts." + std::to_string(++s_n);
    WriteFile(fixture, content);
    // /proc/self resolves to the calling process when the mount is made, so the bind covers this
    // process's own table and not that of a child.
    ASSERT_EQ(mount(fixture.c_str(), "/proc/self/mounts", nullptr, MS_BIND, nullptr), 0)
        << "bind over /proc/self/mounts: " << strerror(errno);
}

void BreakProcMounts()
{
    // A socket cannot be opened as a file.
    const char szSocket[] = "/.sandbox/mounts.socket";
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    struct sockaddr_un addr;
    memset(&addr, 0, sizeof(addr));
    addr.sun_family = AF_UNIX;
    strcpy(addr.sun_path, szSocket);
    unlink(szSocket);
    ASSERT_EQ(bind(fd, reinterpret_cast<struct sockaddr *>(&addr), sizeof(addr)), 0) << strerror(errno);
    // Closing the descriptor leaves the socket's name in the file system, which is all the bind
    // mount below needs.
    close(fd);
    ASSERT_EQ(mount(szSocket, "/proc/self/mounts", nullptr, MS_BIND, nullptr), 0)
        << "bind over /proc/self/mounts: " << strerror(errno);
}

void MakeImage(const std::string &path, uint64_t cbSize)
{
    // O_TRUNC drops old content before ftruncate extends the file, so the whole image reads as
    // zeros.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path << ": " << strerror(errno);
    EXPECT_EQ(ftruncate(fd, static_cast<off_t>(cbSize)), 0) << path;
    close(fd);
}

void WriteAt(const std::string &path, uint64_t offset, const std::string &bytes)
{
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0) << path << ": " << strerror(errno);
    EXPECT_EQ(pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)),
              static_cast<ssize_t>(bytes.size()))
        << path;
    EXPECT_EQ(fsync(fd), 0) << path;
    close(fd);
}

void MakeExtImage(const std::string &path, uint64_t cbSize, bool fExtents)
{
    MakeImage(path, cbSize);
    // Both kinds come from the same program; ext4 maps files by extents by default, ext3 by block
    // lists.
    std::vector<std::string> argv = {"/sbin/mke2fs", "-q", "-F", "-t", fExtents ? "ext4" : "ext3", path};
    int ws = RunProgram(argv);
    ASSERT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 0) << "mke2fs " << path << " status " << ws;
}

std::string LoopAttach(const std::string &image, const std::string &devPath)
{
    int fdCtl = open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    if (fdCtl < 0) {
        MakeNode("/dev/loop-control", S_IFCHR, makedev(10, 237));
        fdCtl = open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    }
    if (fdCtl < 0) {
        ADD_FAILURE() << "/dev/loop-control: " << strerror(errno);
        return "";
    }
    std::string loopPath;
    // Another test may take the same free device first: ask again.
    for (int attempt = 0; attempt < 50 && loopPath.empty(); attempt++) {
        // The kernel only names a free device here and does not reserve it. Another process may
        // configure it before LOOP_CONFIGURE below, which then fails with EBUSY; that is the one
        // error that leads to another attempt.
        int n = ioctl(fdCtl, LOOP_CTL_GET_FREE);
        if (n < 0) {
            ADD_FAILURE() << "LOOP_CTL_GET_FREE: " << strerror(errno);
            break;
        }
        std::string path = "/dev/loop" + std::to_string(n);
        MakeNode(path, S_IFBLK, LoopDevNumber(n));
        int fdLoop = open(path.c_str(), O_RDWR | O_CLOEXEC);
        int fdImage = open(image.c_str(), O_RDWR | O_CLOEXEC);
        if (fdLoop < 0 || fdImage < 0) {
            ADD_FAILURE() << "open " << path << " or " << image << ": " << strerror(errno);
            if (fdLoop >= 0) {
                close(fdLoop);
            }
            if (fdImage >= 0) {
                close(fdImage);
            }
            break;
        }
        struct loop_config cfg;
        memset(&cfg, 0, sizeof(cfg));
        cfg.fd = static_cast<uint32_t>(fdImage);
        // With autoclear the kernel detaches the device at its last close, so no explicit detach
        // is needed, even if the test process dies.
        cfg.info.lo_flags = LO_FLAGS_AUTOCLEAR;
        int ret = ioctl(fdLoop, LOOP_CONFIGURE, &cfg);
        int err = errno;
        // The image's descriptor can go at once: an attached device holds its own reference to the
        // file.
        close(fdImage);
        if (ret == 0) {
            // fdLoop is deliberately left open. Closing it before the device is mounted or
            // otherwise held open would be the last close and would detach the image.
            g_loopFds.push_back(fdLoop);
            loopPath = path;
            break;
        }
        close(fdLoop);
        if (err != EBUSY) {
            ADD_FAILURE() << "LOOP_CONFIGURE " << path << ": " << strerror(err);
            break;
        }
    }
    close(fdCtl);
    if (!loopPath.empty() && !devPath.empty()) {
        struct stat st;
        // The extra node takes its number from the loop node itself, so both names reach the same
        // device.
        if (stat(loopPath.c_str(), &st) == 0) {
            MakeNode(devPath, S_IFBLK, st.st_rdev);
        }
    }
    return loopPath;
}

void MakeBlockNode(const std::string &path, unsigned major, unsigned minor)
{
    MakeNode(path, S_IFBLK, makedev(major, minor));
}

void SetIdentifyBlock(const std::string &devPath, const std::vector<unsigned char> &block)
{
    ASSERT_EQ(devPath.compare(0, 5, "/dev/"), 0) << devPath;
    AtaDiskSetBlock(devPath, FK_DISK_IDENTIFY, block);
}

std::vector<unsigned char> IdentifyBlockWithModel(const std::string &model)
{
    std::vector<unsigned char> block(512, 0);
    for (size_t i = 0; i < model.size() && i < 40; i++) {
        // The model starts at byte 54 and takes at most 40 bytes, with the two characters of each
        // 16-bit word swapped, as ATA stores strings. i ^ 1 exchanges neighbours: for "AB", 'A'
        // goes to byte 55 and 'B' to byte 54. Bytes that the model does not reach stay 0.
        block[54 + (i ^ 1)] = static_cast<unsigned char>(model[i]);
    }
    return block;
}

}  // namespace orvatest
