/*
 * Checks the 10 MiB limit of ORVAFIndexIsSpaceEnough on mounted volumes: 1 is enough, 0 too
 * little, -1 a path that cannot be measured. LeavePagesFree brings a tmpfs to an exact count of
 * free pages, and an ext4 image tells free blocks from those users may take.
 */
#include <fcntl.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "index_test_util.h"
#include "orva/error.h"
#include "sandbox/disk_harness.h"

using namespace indextest;

namespace {

// Takes whole pages of a tmpfs until exactly cFree are left.
void LeavePagesFree(const char *szVolume, uint64_t cFree)
{
    struct statfs st;
    ASSERT_EQ(statfs(szVolume, &st), 0);
    ASSERT_EQ(st.f_bsize, 4096);
    ASSERT_GE(st.f_bavail, cFree);
    const uint64_t cTake = st.f_bavail - cFree;
    // O_APPEND lets a second call go on at the filler's end; from offset 0 it would overwrite
    // pages already taken and use up none.
    const int fd = open((std::string(szVolume) + "/filler").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    ASSERT_GE(fd, 0);
    const std::string page(4096, 'x');
    for (uint64_t i = 0; i < cTake; i++) {
        ASSERT_EQ(write(fd, page.data(), page.size()), 4096);
    }
    close(fd);
    ASSERT_EQ(statfs(szVolume, &st), 0);
    ASSERT_EQ(st.f_bavail, cFree);
}

TEST(FIndexIsSpaceEnough, TenMiBExactlyIsEnough)
{
    orvatest::MountTmpfs("/volume1", 0, "size=12m");
    // 2560 pages of 4096 bytes are 10 MiB to the byte; 2559 is one page short.
    LeavePagesFree("/volume1", 2560);
    EXPECT_EQ(ORVAFIndexIsSpaceEnough("/volume1/docs"), 1);
    LeavePagesFree("/volume1", 2559);
    EXPECT_EQ(ORVAFIndexIsSpaceEnough("/volume1/docs"), 0);
}

TEST(FIndexIsSpaceEnough, ReservedBlocksDoNotCount)
{
    // 20 MiB with half reserved for root: free above 10 MiB, available to
    // users below.
    orvatest::MakeImage("/tmp/vol.img", 20 << 20);
    const int ws = orvatest::RunProgram({"/sbin/mke2fs", "-q", "-F", "-t", "ext4", "-m", "50", "/tmp/vol.img"});
    ASSERT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 0);
    const std::string dev = orvatest::LoopAttach("/tmp/vol.img");
    ASSERT_FALSE(dev.empty());
    orvatest::MountDevice(dev, "/volume2", "ext4");
    struct statfs st;
    ASSERT_EQ(statfs("/volume2", &st), 0);
    ASSERT_GT(st.f_bfree * st.f_bsize, 10u << 20);
    ASSERT_LT(st.f_bavail * st.f_bsize, 10u << 20);
    EXPECT_EQ(ORVAFIndexIsSpaceEnough("/volume2/docs"), 0);
}

TEST(FIndexIsSpaceEnough, PathsThatCannotBeMeasured)
{
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAFIndexIsSpaceEnough("/tmp/docs"), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x8300u);
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAFIndexIsSpaceEnough(nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    const size_t mark = orvatest::SyslogMark();
    // Has the form of a volume path, so it gets as far as statfs, and the log names the volume,
    // not the folder asked about.
    EXPECT_EQ(ORVAFIndexIsSpaceEnough("/volume77/docs"), -1);
    EXPECT_TRUE(orvatest::SyslogHas(mark, "findex_is_space_enough:<digits> statfs(/volume77) fail No such file or directory"));
}

}  // namespace
