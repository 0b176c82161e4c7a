// Debian's hdparm reads the stand-in disk: identity through the SCSI-ATA
// pass-through (and the drive command when that fails), power mode.
#include <errno.h>
#include <unistd.h>

#include <string>

#include "sandbox/harness.h"
#include "sandbox/smart_harness.h"

using namespace orvatest;

namespace {

constexpr char kHdparm[] = "/usr/sbin/hdparm";

void Dump()
{
    for (const FkDiskRequest &r : AtaDiskRequests("/dev/sdb")) {
        printf("kind %u err %d ata %u cmd %02x feat %02x regs %02x %02x %02x %02x null %u\n", r.kind, r.err, r.ataValid, r.ataCommand, r.ataFeature, r.regs[0], r.regs[1], r.regs[2], r.regs[3], r.argNull);
    }
}

}  // namespace

TEST(SmartHdparm, Explore)
{
    MakeAtaDisk("/dev/sdb");
    AtaDiskSetBlock("/dev/sdb", FK_DISK_IDENTIFY, IdentifyBlock("WDC WD40EFRX-68N32N0", "WD-WCC7K1234567", "82.00A82"));
    AtaDiskFault("/dev/sdb", 0xEC, -1, 1, EINVAL, 0, FK_REQ_SG_IO);
    std::string out;
    int ws = RunProgram({kHdparm, "-I", "/dev/sdb"}, &out);
    printf("ws=%d\n%s\n", ws, out.substr(0, 300).c_str());
    Dump();
    AtaDiskClearRequests("/dev/sdb");
    AtaDiskFault("/dev/sdb", 0xE5, -1, 1, EINVAL, 0, FK_REQ_SG_IO);
    AtaDisk("/dev/sdb")->powerMode = 0;
    ws = RunProgram({kHdparm, "-C", "/dev/sdb"}, &out);
    printf("ws=%d\n%s\n", ws, out.c_str());
    Dump();
}
