#include "raid_harness.h"

#include <endian.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/raid/md_p.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "../fakekernel/fk_md_fixture.h"
#include "disk_harness.h"
#include "harness.h"

namespace orvatest {

namespace {

// Set for the rest of the process once "/sys/block" is covered; a second tmpfs would hide the
// folders laid in the first.
bool g_sysBlockMounted;

// The record's name is devPath without "/dev/": "/dev/md0" gives FK_MD_DIR + "md0". A node that is
// missing becomes an empty ordinary file, so that the path exists. The ASSERT leaves this function
// only; the caller goes on.
void WriteFixture(const std::string &devPath, const FkMdFixture &fix)
{
    ASSERT_EQ(devPath.compare(0, 5, "/dev/"), 0) << devPath;
    WriteFile(FK_MD_DIR + devPath.substr(5), std::string(reinterpret_cast<const char *>(&fix), sizeof(fix)));
    if (!FileExists(devPath)) {
        WriteFile(devPath, "", 0600);
    }
}

// The checksum of a 1.2 superblock: the little-endian words of its first
// 256 + 2 * max_dev bytes, the checksum field zero, the carries folded once.
uint32_t Checksum12(const uint8_t *pSb, size_t cb)
{
    uint64_t sum = 0;
    for (size_t i = 0; i + 4 <= cb; i += 4) {
        uint32_t w;
        memcpy(&w, pSb + i, 4);
        sum += le32toh(w);
    }
    // Adds the carries above 32 bits back in: the words 0xffffffff and 2 sum to 0x100000001, which
    // gives 1 + 1 = 2.
    return static_cast<uint32_t>((sum & 0xffffffffu) + (sum >> 32));
}

// The stand-in's configuration folder of "/sbin/mdadm" (named after the
// real path: "/sbin" is "/usr/sbin" on a merged /usr).
std::string MdadmFakeDir()
{
    // With "/sbin" linked to "/usr/sbin" the folder is "/.sandbox/fakebin/_usr_sbin_mdadm",
    // otherwise "/.sandbox/fakebin/_sbin_mdadm".
    char szReal[PATH_MAX];
    std::string dir = realpath("/sbin", szReal) != nullptr ? std::string(szReal) : "/sbin";
    std::string name = dir + "/mdadm";
    for (char &c : name) {
        if (c == '/') {
            c = '_';
        }
    }
    return "/.sandbox/fakebin/" + name;
}

}  // namespace

void MdNode(const std::string &devPath, const MdArray &array, unsigned major, unsigned minor)
{
    FkMdFixture fix;
    // The struct is written out byte for byte, so padding and unset fields must be zero too.
    memset(&fix, 0, sizeof(fix));
    fix.magic = FK_MD_MAGIC;
    fix.major = major;
    fix.minor = minor;
    fix.infoErr = array.infoErr;
    fix.sizeErr = array.sizeErr;
    fix.cbSize = array.cbSize;
    fix.info.major_version = array.majorVersion;
    fix.info.minor_version = array.minorVersion;
    fix.info.level = array.level;
    fix.info.size = array.sizeKiB;
    fix.info.raid_disks = array.raidDisks;
    fix.info.nr_disks = array.activeDisks + array.spareDisks;
    fix.info.md_minor = static_cast<int>(minor);
    fix.info.active_disks = array.activeDisks;
    fix.info.working_disks = array.activeDisks + array.spareDisks;
    fix.info.spare_disks = array.spareDisks;
    WriteFixture(devPath, fix);
}

void MdNodeWithoutArray(const std::string &devPath, unsigned major, unsigned minor)
{
    // Both queries fail with ENODEV; the other fields keep the defaults of MdArray.
    MdArray array;
    array.infoErr = ENODEV;
    array.sizeErr = ENODEV;
    MdNode(devPath, array, major, minor);
}

void SysBlockMd(const std::string &md)
{
    if (!g_sysBlockMounted) {
        MountTmpfs("/sys/block");
        g_sysBlockMounted = true;
    }
    MkdirP("/sys/block/" + md + "/md");
}

// Makes the array's folder itself when needed, so members can be laid in any order and without a
// call of SysBlockMd before.
void SysMdMember(const std::string &md, const std::string &member, const std::string &state,
                 const std::string &slot)
{
    SysBlockMd(md);
    std::string dir = "/sys/block/" + md + "/md/dev-" + member;
    WriteFile(dir + "/state", state);
    WriteFile(dir + "/slot", slot);
}

void SysMdComponentSize(const std::string &md, const std::string &content)
{
    SysBlockMd(md);
    WriteFile("/sys/block/" + md + "/md/component_size", content);
}

void FakeProcFile(const std::string &procPath, const std::string &content)
{
    ASSERT_EQ(procPath.compare(0, 6, "/proc/"), 0) << procPath;
    // "/proc/mdstat" is served from "/.sandbox/proc.mdstat". The name must already exist in
    // "/proc", as a bind mount needs a target.
    std::string fixture = "/.sandbox/proc." + procPath.substr(6);
    WriteFile(fixture, content);
    ASSERT_EQ(mount(fixture.c_str(), procPath.c_str(), nullptr, MS_BIND, nullptr), 0)
        << "bind over " << procPath << ": " << strerror(errno);
}

std::string MdMemberPartition(const std::string &devPath, uint64_t cbSize)
{
    // The image is named after the last part of devPath alone, so "/dev/sda3" uses
    // "/.sandbox/image.sda3"; two paths with the same last part would share one image.
    std::string image = "/.sandbox/image." + devPath.substr(devPath.rfind('/') + 1);
    MakeImage(image, cbSize);
    return LoopAttach(image, devPath);
}

void WriteSuperblock12(const std::string &devPath, const MdSuperblock &sb)
{
    constexpr uint32_t kMaxDev = 4;  // even: the checksummed bytes are whole words
    alignas(8) uint8_t buf[MD_SB_BYTES];
    memset(buf, 0, sizeof(buf));
    auto *p = reinterpret_cast<mdp_superblock_1 *>(buf);
    static_assert(offsetof(mdp_superblock_1, dev_roles) == 256, "1.2 superblock header is 256 bytes");
    p->magic = htole32(MD_SB_MAGIC);
    p->major_version = htole32(1);
    // Takes 16 bytes whatever the uuid holds, so it must be at least that long.
    memcpy(p->set_uuid, sb.uuid.data(), 16);
    // Fills the field with zeros after a short name; a name as long as the field or longer is cut
    // and has no terminating zero.
    strncpy(p->set_name, sb.name.c_str(), sizeof(p->set_name));
    p->ctime = htole64(1700000000);
    p->level = htole32(static_cast<uint32_t>(sb.level));
    p->layout = htole32(2);
    // Counted in sectors of 512 bytes: 32768 are 16 MiB, the same size the 0.90 writer gives as
    // 16384 KiB.
    p->size = htole64(32768);
    p->chunksize = htole32(128);
    p->raid_disks = htole32(static_cast<uint32_t>(sb.raidDisks));
    p->data_offset = htole64(2048);
    p->data_size = htole64(32768);
    p->super_offset = htole64(8);
    p->dev_number = htole32(0);
    p->utime = htole64(1700000100);
    p->events = htole64(sb.events);
    p->resync_offset = htole64(~0ull);
    p->max_dev = htole32(kMaxDev);
    uint16_t roles[kMaxDev];
    // dev_number is 0, so entry 0 is this device's own role. A negative role gets 0xffff, like the
    // entries that follow.
    roles[0] = htole16(sb.role < 0 ? 0xffff : static_cast<uint16_t>(sb.role));
    for (uint32_t i = 1; i < kMaxDev; i++) {
        roles[i] = htole16(0xffff);
    }
    memcpy(buf + 256, roles, sizeof(roles));
    // Must come after every other field, with sb_csum still zero from the memset. It covers 256 +
    // 2 * 4 = 264 bytes, the header and the roles.
    p->sb_csum = htole32(Checksum12(buf, 256 + 2 * kMaxDev));
    // Byte 4096 is sector 8, the value given in super_offset; the two must change together.
    WriteAt(devPath, 4096, std::string(reinterpret_cast<const char *>(buf), sizeof(buf)));
}

void WriteSuperblock090(const std::string &devPath, uint64_t cbDevice, const MdSuperblock &sb)
{
    alignas(8) uint8_t buf[MD_SB_BYTES];
    static_assert(sizeof(mdp_super_t) == MD_SB_BYTES, "0.90 superblock is 4096 bytes");
    memset(buf, 0, sizeof(buf));
    auto *p = reinterpret_cast<mdp_super_t *>(buf);
    // Unlike the 1.2 form, the fields of 0.90 are in the byte order of the machine, hence no
    // htole32 here or in the checksum.
    p->md_magic = MD_SB_MAGIC;
    p->major_version = 0;
    p->minor_version = 90;
    // The four words of the uuid are not all adjacent in this struct, so one copy of 16 bytes
    // would overwrite other fields.
    memcpy(&p->set_uuid0, sb.uuid.data(), 4);
    memcpy(&p->set_uuid1, sb.uuid.data() + 4, 4);
    memcpy(&p->set_uuid2, sb.uuid.data() + 8, 4);
    memcpy(&p->set_uuid3, sb.uuid.data() + 12, 4);
    p->ctime = 1700000000;
    p->level = static_cast<uint32_t>(sb.level);
    p->size = 16384;
    p->nr_disks = static_cast<uint32_t>(sb.raidDisks);
    p->raid_disks = static_cast<uint32_t>(sb.raidDisks);
    p->md_minor = static_cast<uint32_t>(sb.mdMinor);
    p->utime = 1700000100;
    p->state = 1u << MD_SB_CLEAN;
    p->active_disks = static_cast<uint32_t>(sb.raidDisks);
    p->working_disks = static_cast<uint32_t>(sb.raidDisks);
    p->events_lo = static_cast<uint32_t>(sb.events);
    // The 64-bit count is split in two words: 0x100000002 gives events_hi 1 and events_lo 2.
    p->events_hi = static_cast<uint32_t>(sb.events >> 32);
    for (int i = 0; i < sb.raidDisks && i < MD_SB_DISKS; i++) {
        p->disks[i].number = static_cast<uint32_t>(i);
        p->disks[i].major = 3;
        // Gives each disk a number of its own: 3, 67, 131 and so on.
        p->disks[i].minor = static_cast<uint32_t>(3 + 64 * i);
        p->disks[i].raid_disk = static_cast<uint32_t>(i);
        p->disks[i].state = (1u << MD_DISK_ACTIVE) | (1u << MD_DISK_SYNC);
    }
    // A copy, so it has to follow the loop that fills the table. A role outside the table falls
    // back to disk 0; one inside it but not below raidDisks copies a zeroed entry.
    p->this_disk = p->disks[sb.role >= 0 && sb.role < MD_SB_DISKS ? sb.role : 0];
    uint64_t sum = 0;
    for (size_t i = 0; i < MD_SB_BYTES; i += 4) {
        uint32_t w;
        memcpy(&w, buf + i, 4);
        sum += w;
    }
    p->sb_csum = static_cast<uint32_t>((sum & 0xffffffffu) + (sum >> 32));
    // Rounds the device down to 64 KiB and goes back another 64 KiB: 1000 sectors become 896, then
    // 768, so byte 393216. cbDevice must be the device's true size, and at least 64 KiB or the
    // subtraction wraps.
    const uint64_t offset = MD_NEW_SIZE_SECTORS(cbDevice / 512) * 512;
    WriteAt(devPath, offset, std::string(reinterpret_cast<const char *>(buf), sizeof(buf)));
}

bool MdadmInstalled()
{
    // After InstallMdadmStandIn "/sbin/mdadm" is the script, so the kept copy is what tells
    // whether the real program is there.
    return access(FileExists(kRealMdadm) ? kRealMdadm : "/sbin/mdadm", X_OK) == 0;
}

void InstallMdadmStandIn(int stopExit, int wipeExit)
{
    if (!FileExists(kRealMdadm)) {
        WriteFile(kRealMdadm, ReadFile("/sbin/mdadm"), 0755);
    }
    FakeProgram cfg;
    cfg.script = "if [ \"$1\" = -S ]; then exit " + std::to_string(stopExit) + "; fi\n";
    // A negative wipeExit leaves this branch out, so --zero-superblock reaches the real program.
    // Both options are matched as the first argument only.
    if (wipeExit >= 0) {
        cfg.script += "if [ \"$1\" = --zero-superblock ]; then exit " + std::to_string(wipeExit) + "; fi\n";
    }
    cfg.script += "exec " + std::string(kRealMdadm) + " \"$@\"\n";
    InstallFakeProgram("/sbin/mdadm", cfg);
    // Without an exit file the stand-in exits with the script's status.
    ASSERT_EQ(unlink((MdadmFakeDir() + "/exit").c_str()), 0) << MdadmFakeDir() << ": " << strerror(errno);
}

std::string RealMdadmExamine(const std::string &devPath, int *pStatus)
{
    std::string out;
    int ws = RunProgram({FileExists(kRealMdadm) ? kRealMdadm : "/sbin/mdadm", "-E", devPath}, &out);
    // A child ended by a signal has no exit status and gives -1; pStatus may be null when the
    // caller needs just the output.
    if (pStatus != nullptr) {
        *pStatus = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
    }
    return out;
}

}  // namespace orvatest
