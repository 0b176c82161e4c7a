// Debian's hdparm reads the stand-in disk in the appliance root. It asks
// through the SCSI-ATA pass-through first and falls back to the drive
// command, so both ways of the stand-in are checked by a reader that does
// not share this system's code.
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "orva/storage.h"
#include "sandbox/harness.h"
#include "sandbox/smart_harness.h"

using namespace orvatest;

namespace {

constexpr char kHdparm[] = "/usr/sbin/hdparm";
constexpr char kDisk[] = "/dev/sdb";

// Refuses the SCSI-ATA pass-through of the command (as a kernel without
// it), so hdparm falls back to the drive command.
void RefusePassThrough(bool fRefuse, uint8_t command)
{
    if (fRefuse) {
        AtaDiskFault(kDisk, command, -1, 1, EINVAL, 0, FK_REQ_SG_IO);
    }
}

// The kind of the last request that was served.
uint32_t ServedBy()
{
    std::vector<FkDiskRequest> reqs = AtaDiskRequests(kDisk);
    return reqs.empty() || reqs.back().err != 0 ? 0 : reqs.back().kind;
}

}  // namespace

TEST(SmartHdparm, IdentityThroughEitherRequest)
{
    if (access(kHdparm, X_OK) != 0) {
        GTEST_SKIP() << "hdparm (Debian package hdparm) is not installed";
    }
    MakeAtaDisk(kDisk);
    AtaDiskSetBlock(kDisk, FK_DISK_IDENTIFY, IdentifyBlock("WDC WD40EFRX-68N32N0", "WD-WCC7K1234567", "82.00A82"));
    for (bool fRefuse : {false, true}) {
        AtaDiskClearRequests(kDisk);
        RefusePassThrough(fRefuse, 0xEC);
        std::string out;
        EXPECT_EQ(RunProgram({kHdparm, "-I", kDisk}, &out), 0) << out;
        EXPECT_NE(out.find("\tModel Number:       WDC WD40EFRX-68N32N0"), std::string::npos) << out;
        EXPECT_NE(out.find("\tSerial Number:      WD-WCC7K1234567"), std::string::npos) << out;
        EXPECT_NE(out.find("\tFirmware Revision:  82.00A82\n"), std::string::npos) << out;
        EXPECT_NE(out.find("Checksum: correct"), std::string::npos) << out;
        EXPECT_EQ(ServedBy(), fRefuse ? FK_REQ_DRIVE_CMD : FK_REQ_SG_IO);

        // This system reads the same texts.
        char szFirm[9], szSerial[21];
        ASSERT_EQ(SmartFirmAndSerialRead(kDisk, szFirm, sizeof(szFirm), szSerial, sizeof(szSerial)), 0);
        EXPECT_STREQ(szSerial, "WD-WCC7K1234567");
        EXPECT_STREQ(szFirm, "82.00A82");
    }
}

TEST(SmartHdparm, PowerModeThroughEitherRequest)
{
    if (access(kHdparm, X_OK) != 0) {
        GTEST_SKIP() << "hdparm (Debian package hdparm) is not installed";
    }
    MakeAtaDisk(kDisk);
    for (bool fRefuse : {false, true}) {
        AtaDiskClearRequests(kDisk);
        RefusePassThrough(fRefuse, 0xE5);
        std::string out;
        AtaDisk(kDisk)->powerMode = 0xFF;
        EXPECT_EQ(RunProgram({kHdparm, "-C", kDisk}, &out), 0);
        EXPECT_NE(out.find(" drive state is:  active/idle\n"), std::string::npos) << out;
        EXPECT_EQ(ServedBy(), fRefuse ? FK_REQ_DRIVE_CMD : FK_REQ_SG_IO);

        // STANDBY IMMEDIATE sent by this system is seen by hdparm.
        int fd = open(kDisk, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(ata_command_interface(fd, SMART_CMD_STANDBY_NOW, nullptr), 0);
        close(fd);
        EXPECT_EQ(RunProgram({kHdparm, "-C", kDisk}, &out), 0);
        EXPECT_NE(out.find(" drive state is:  standby\n"), std::string::npos) << out;
    }
}
