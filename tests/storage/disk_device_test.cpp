// Sectors, sizes, existence, models and temperatures of disk devices: loop
// devices under the documented names, and a node with no device behind it.
#include <errno.h>
#include <string.h>

#include <string>

#include "orva/storage.h"
#include "sandbox/disk_harness.h"
#include "sandbox/harness.h"

using namespace orvatest;

namespace {

// The cases attach image files as loop devices, or write small text files, then call the storage
// functions and compare the return value, the output arguments and the trace left in the error
// code or the system log. A log mark taken before a call limits the search to lines written after
// it. The error code outlives a call, so it is set to 0 wherever a leftover could pass for a new
// result. Output variables are often preset to odd values to tell "written" from "left alone".
constexpr uint64_t kMiB = 1024 * 1024;

// A loop device of cbSize bytes, also reachable as devPath.
void MakeDisk(const std::string &devPath, uint64_t cbSize)
{
    // Dropping the five characters of "/dev/" turns "/dev/sdb" into "/tmp/sdb.img", so devPath has
    // to begin with them.
    std::string image = "/tmp/" + devPath.substr(5) + ".img";
    MakeImage(image, cbSize);
    // ASSERT needs a void function, and its failure leaves only this helper, not the calling test.
    ASSERT_FALSE(LoopAttach(image, devPath).empty());
}

// Each sector carries its own index, padded to exactly 512 bytes, so a read from the wrong place
// shows in the failure text which sector came back.
std::string Sector(uint64_t index)
{
    std::string s = "sector " + std::to_string(index);
    s.resize(512, '.');
    return s;
}

}  // namespace

TEST(DiskReadOneSector, ReadsTheSectorAtItsOffset)
{
    std::string image = "/tmp/sdb.img";
    MakeImage(image, 16 * kMiB);
    WriteAt(image, 0, Sector(0));
    // Byte 8224768, well inside the 16 MiB image. The ull suffix keeps the product in 64 bits.
    WriteAt(image, 16064ull * 512, Sector(16064));
    ASSERT_FALSE(LoopAttach(image, "/dev/sdb").empty());

    unsigned char buf[512];
    // This call passes the bare name and the next one the full path; both must reach the same
    // device.
    ASSERT_EQ(ORVAReadOneSectorFromDev("sdb", 16064, buf), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buf), 512), Sector(16064));
    ASSERT_EQ(ORVAReadOneSectorFromDev("/dev/sdb", 0, buf), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buf), 512), Sector(0));
}

TEST(DiskReadOneSector, OffsetsBeyondFourGiB)
{
    // Sector 8388609 lies at 4 GiB + 512: a 32-bit product would read sector 1.
    std::string image = "/tmp/sdc.img";
    MakeImage(image, 5ull * 1024 * kMiB);
    // The decoy for a wrapped offset: 8388609 * 512 is 4294967808, which leaves 512 in 32 bits,
    // the start of this sector.
    WriteAt(image, 512, Sector(1));
    WriteAt(image, 8388609ull * 512, Sector(8388609));
    ASSERT_FALSE(LoopAttach(image, "/dev/sdc").empty());

    unsigned char buf[512];
    ASSERT_EQ(ORVAReadOneSectorFromDev("sdc", 8388609, buf), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buf), 512), Sector(8388609));
}

TEST(DiskReadOneSector, Failures)
{
    // Valid indexes therefore run from 0 to 2047.
    MakeDisk("/dev/sdb", kMiB);  // 2048 sectors
    unsigned char buf[512];

    // At the end: the read comes back short.
    OLIBCErrSet(0);
    size_t mark = SyslogMark();
    // Seeking to byte 1048576, exactly the end, is still allowed, so the failure comes from the
    // read and records a code, unlike the seek failures below.
    EXPECT_EQ(ORVAReadOneSectorFromDev("sdb", 2048, buf), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x6C00u);
    EXPECT_TRUE(SyslogHas(mark, "ORVAReadOneSectorFromDev(<digits>): failed to read device [/dev/sdb] (errno = "
                                "<digits>)"));

    // Past the end: the device refuses the seek, no code is recorded.
    OLIBCErrSet(0);
    mark = SyslogMark();
    EXPECT_EQ(ORVAReadOneSectorFromDev("sdb", 5000, buf), -1);
    EXPECT_EQ(OLIBCErrGet(), 0u);
    EXPECT_TRUE(SyslogHas(mark, "ORVAReadOneSectorFromDev(<digits>): failed to seek device [/dev/sdb] (errno = "
                                "22)"));

    // The byte offset does not fit: the product would wrap to 2^64 - 512, or -512 as a signed
    // offset. Error 75 is EOVERFLOW, where the plain seek past the end gave 22, EINVAL.
    mark = SyslogMark();
    EXPECT_EQ(ORVAReadOneSectorFromDev("sdb", UINT64_MAX, buf), -1);
    EXPECT_TRUE(SyslogHas(mark, "ORVAReadOneSectorFromDev(<digits>): failed to seek device [/dev/sdb] (errno = "
                                "75)"));

    mark = SyslogMark();
    EXPECT_EQ(ORVAReadOneSectorFromDev("/dev/nosuch", 0, buf), -1);
    // An open failure records a code of its own, and the log carries errno 2, ENOENT.
    EXPECT_EQ(OLIBCErrGet(), 0x0900u);
    EXPECT_TRUE(SyslogHas(mark, "ORVAReadOneSectorFromDev(<digits>): failed to open device [/dev/nosuch] (errno "
                                "= 2)"));

    OLIBCErrSet(0);
    EXPECT_EQ(ORVAReadOneSectorFromDev(nullptr, 0, buf), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    // Both null arguments give the same code, so without this reset the second check could pass on
    // the first call's leftover.
    OLIBCErrSet(0);
    EXPECT_EQ(ORVAReadOneSectorFromDev("sdb", 0, nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
}

TEST(DiskSize, SizeExistenceAndAbsentDevice)
{
    MakeDisk("/dev/sdb", 3 * kMiB);
    // The node exists in the file system but its major number has no driver, which differs from a
    // path that is missing altogether.
    MakeBlockNode("/dev/sdz", kUnregisteredMajor, 0);

    uint64_t ullSectors = 0;
    EXPECT_EQ(ORVADiskSizeGet("/dev/sdb", &ullSectors), 1);
    // 3 MiB / 512 bytes is 6144 sectors. ORVADiskUSBGetInfo reports the same disk in MiB, and
    // signals success with 0 where ORVADiskSizeGet returns 1.
    EXPECT_EQ(ullSectors, 6144u);
    EXPECT_EQ(ORVADiskIsExist("/dev/sdb"), 1);
    uint64_t ullMiB = 99;
    EXPECT_EQ(ORVADiskUSBGetInfo("sdb", &ullMiB), 0);
    EXPECT_EQ(ullMiB, 3u);

    // A node with no disk behind it is an answer, not a failure.
    size_t mark = SyslogMark();
    ullSectors = 7;
    EXPECT_EQ(ORVADiskSizeGet("/dev/sdz", &ullSectors), 0);
    EXPECT_EQ(ullSectors, 7u);
    EXPECT_EQ(ORVADiskIsExist("/dev/sdz"), 0);
    EXPECT_TRUE(SyslogTextsSince(mark).empty());
    OLIBCErrSet(0);
    // Here the absent disk is a failure: -1, an error code, and the output cleared from the 3 it
    // held.
    EXPECT_EQ(ORVADiskUSBGetInfo("sdz", &ullMiB), -1);
    EXPECT_EQ(ullMiB, 0u);
    EXPECT_EQ(OLIBCErrGet(), 0x6C00u);
}

TEST(DiskSize, Failures)
{
    // A regular file opens but refuses the disk ioctl, which reaches the second failure path.
    WriteFile("/tmp/plain", "not a disk");
    size_t mark = SyslogMark();
    uint64_t ullSectors = 0;
    EXPECT_EQ(ORVADiskSizeGet("/dev/nosuch", &ullSectors), -1);
    EXPECT_TRUE(SyslogHas(mark, "disk_size_get:<digits> Failed to open /dev/nosuch, errno=No such file or "
                                "directory"));
    EXPECT_EQ(ORVADiskSizeGet("/tmp/plain", &ullSectors), -1);
    EXPECT_TRUE(SyslogHas(mark, "disk_size_get:<digits> Failed to ioctl /tmp/plain, errno=<any>"));
    EXPECT_EQ(ORVADiskSizeGet(nullptr, &ullSectors), -1);
    EXPECT_TRUE(SyslogHas(mark, "disk_size_get:<digits> bad paramters"));

    mark = SyslogMark();
    // For the existence question a failed open or ioctl is logged but answered with 0; only the
    // null path gives -1.
    EXPECT_EQ(ORVADiskIsExist("/dev/nosuch"), 0);
    EXPECT_TRUE(SyslogHas(mark, "disk_is_exist:<digits> Failed to open /dev/nosuch, errno=No such file or "
                                "directory"));
    EXPECT_EQ(ORVADiskIsExist("/tmp/plain"), 0);
    EXPECT_TRUE(SyslogHas(mark, "disk_is_exist:<digits> Failed to ioctl /tmp/plain, errno=<any>"));
    OLIBCErrSet(0);
    EXPECT_EQ(ORVADiskIsExist(nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);

    uint64_t ullMiB = 0;
    OLIBCErrSet(0);
    EXPECT_EQ(ORVADiskUSBGetInfo(nullptr, &ullMiB), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    OLIBCErrSet(0);
    EXPECT_EQ(ORVADiskUSBGetInfo("nosuch", &ullMiB), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x6C00u);
}

TEST(DiskModel, FromTheIdentifyData)
{
    MakeDisk("/dev/hda", kMiB);
    SetIdentifyBlock("/dev/hda", IdentifyBlockWithModel("ST3000DM001-1CH166      "));
    char szModel[128];
    ASSERT_EQ(ORVADiskLnxDiskGetModel("/dev/hda", szModel, sizeof(szModel)), 0);
    EXPECT_STREQ(szModel, "ST3000DM001-1CH166");
}

TEST(DiskModel, FromSysfsWhenTheDiskTakesNoAtaCommand)
{
    MakeDisk("/dev/sdb", kMiB);
    // An empty tmpfs hides the system's own entries and gives the test a place to write a model
    // file.
    MountTmpfs("/sys/block");
    WriteFile("/sys/block/sdb/device/model", "WDC WD10EFRX-68F\nsecond line\n");
    char szModel[128];
    ASSERT_EQ(ORVADiskLnxDiskGetModel("/dev/sdb", szModel, sizeof(szModel)), 0);
    EXPECT_STREQ(szModel, "WDC WD10EFRX-68F");
    // Size 4 leaves three characters and the terminator: a long model is cut, not refused.
    ASSERT_EQ(ORVADiskLnxDiskGetModel("/dev/sdb", szModel, 4), 0);
    EXPECT_STREQ(szModel, "WDC");
}

TEST(DiskModel, Failures)
{
    MakeDisk("/dev/sdb", kMiB);
    // Left empty, so the sysfs fallback finds no model file. The caller's buffer must still come
    // back as an empty string.
    MountTmpfs("/sys/block");
    char szModel[128];
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVADiskLnxDiskGetModel("/dev/sdb", szModel, sizeof(szModel)), -1);
    EXPECT_TRUE(SyslogHas(mark, "disk_lnx_disk_get_model:<digits> Failed to open /sys/block/sdb/device/model"));
    EXPECT_STREQ(szModel, "");

    // The file now opens but holds no text, which is logged differently from a missing one.
    WriteFile("/sys/block/sdb/device/model", "");
    mark = SyslogMark();
    EXPECT_EQ(ORVADiskLnxDiskGetModel("/dev/sdb", szModel, sizeof(szModel)), -1);
    EXPECT_TRUE(SyslogHas(mark, "disk_lnx_disk_get_model:<digits> Failed get disk model"));

    mark = SyslogMark();
    EXPECT_EQ(ORVADiskLnxDiskGetModel("/dev/nosuch", szModel, sizeof(szModel)), -1);
    EXPECT_TRUE(SyslogHas(mark, "disk_lnx_disk_get_model:<digits> Failed to open /dev/nosuch. 2 (No such file or "
                                "directory)"));
    mark = SyslogMark();
    EXPECT_EQ(ORVADiskLnxDiskGetModel(nullptr, szModel, sizeof(szModel)), -1);
    EXPECT_EQ(ORVADiskLnxDiskGetModel("/dev/sdb", nullptr, 16), -1);
    EXPECT_EQ(ORVADiskLnxDiskGetModel("/dev/sdb", szModel, 0), -1);
    // The count shows that each of the three calls logged; the search alone would be content with
    // one line.
    EXPECT_EQ(SyslogTextsSince(mark).size(), 3u);
    EXPECT_TRUE(SyslogHas(mark, "disk_lnx_disk_get_model:<digits> Bad parameters."));
}

TEST(DiskTemperature, UnreadableOnThisSystem)
{
    // Support is reported even though the reading below fails, so a caller has to handle -1 from
    // ORVADiskTemperatureGet regardless.
    EXPECT_EQ(ORVADiskTemperatureIsSupported(), 1);
    EXPECT_EQ(ORVADiskInterfaceTypeGet("/dev/hda"), 0);
    EXPECT_EQ(ORVADiskIsMvSocDriver("/dev/hda"), 0);
    size_t mark = SyslogMark();
    EXPECT_EQ(ORVADiskIsMvSocDriver(nullptr), -1);
    EXPECT_TRUE(SyslogHas(mark, "disk_is_mv_soc_driver:<digits> Bad parameter"));

    mark = SyslogMark();
    EXPECT_EQ(ORVADiskTemperatureGet("/dev/hda"), -1);
    EXPECT_TRUE(SyslogHas(mark, "disk_temperature_get:<digits> read value /dev/hda fail"));
    EXPECT_EQ(ORVADiskTemperatureGet(nullptr), -1);
}

TEST(DiskDdProgress, ReadsTheProgressOfTheDevice)
{
    // The progress file is named after the device and holds copied/total in bytes; the results are
    // in MiB, so 1048576/2097152 becomes 1 and 2.
    WriteFile("/tmp/orvadd.sdc", "1048576/2097152\n");
    uint64_t ullCopied = 0, ullTotal = 0;
    ASSERT_EQ(ORVADiskDdProgressGet("/dev/sdc", &ullCopied, &ullTotal), 0);
    EXPECT_EQ(ullCopied, 1u);
    EXPECT_EQ(ullTotal, 2u);

    // No copy running: success, outputs untouched.
    ullCopied = 7;
    ullTotal = 8;
    EXPECT_EQ(ORVADiskDdProgressGet("/dev/sdd", &ullCopied, &ullTotal), 0);
    EXPECT_EQ(ullCopied, 7u);
    EXPECT_EQ(ullTotal, 8u);

    // A file without the "/total" half is an error, unlike a missing file.
    WriteFile("/tmp/orvadd.sde", "1048576\n");
    EXPECT_EQ(ORVADiskDdProgressGet("/dev/sde", &ullCopied, &ullTotal), -1);
    EXPECT_EQ(ORVADiskDdProgressGet(nullptr, &ullCopied, &ullTotal), -1);
    EXPECT_EQ(ORVADiskDdProgressGet("/dev/sdc", nullptr, &ullTotal), -1);
    // No progress file exists for this name either, which alone would give 0; the -1 shows that
    // the overlong name itself is refused.
    EXPECT_EQ(ORVADiskDdProgressGet(("/dev/" + std::string(60, 'x')).c_str(), &ullCopied, &ullTotal), -1);
}
