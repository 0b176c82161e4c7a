/*
 * Drives the real lvm2 tools on image files attached as disks. LvmConfWrite has to come before the
 * tools run, as it limits them to the test's disk names. LvmRun is the common way to a tool and
 * turns a bad exit into a test failure; LvmListing and LvmDeclareLv build on it.
 */
#include "lvm_harness.h"

#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

#include <gtest/gtest.h>

#include "disk_harness.h"
#include "harness.h"

namespace orvatest {

bool LvmToolsPresent()
{
    return access("/sbin/lvm", X_OK) == 0;
}

void LvmConfWrite()
{
    // The first filter pattern that matches a device decides, so the closing "r|.*|" rejects
    // whatever the two accepting ones did not take.
    WriteFile("/etc/lvm/lvm.conf",
              "devices {\n"
              "\tdir = \"/dev\"\n"
              "\tscan = [ \"/dev\" ]\n"
              "\tpreferred_names = [ \"^/dev/hd\", \"^/dev/sd\" ]\n"
              "\tfilter = [ \"a|^/dev/hd|\", \"a|^/dev/sd|\", \"r|.*|\" ]\n"
              "\tobtain_device_list_from_udev = 0\n"
              "\texternal_device_info_source = \"none\"\n"
              "\tuse_devicesfile = 0\n"
              "}\n"
              "activation {\n\tudev_sync = 0\n\tudev_rules = 0\n\tmonitoring = 0\n}\n"
              "global {\n\tuse_lvmpolld = 0\n}\n"
              "backup {\n\tbackup = 0\n\tarchive = 0\n}\n");
}

void LvmDisk(const std::string &devPath, uint64_t cbSize)
{
    // "/dev/hdb" gets the image "/tmp/hdb.img".
    std::string image = "/tmp/" + devPath.substr(devPath.rfind('/') + 1) + ".img";
    MakeImage(image, cbSize);
    ASSERT_FALSE(LoopAttach(image, devPath).empty()) << devPath;
}

std::string LvmRun(const std::vector<std::string> &argv)
{
    std::string out;
    int ws = RunProgram(argv, &out);
    std::string cmd;
    for (const std::string &a : argv) {
        cmd += a + " ";
    }
    // A failure is recorded but does not end the test; the output is returned either way.
    EXPECT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 0) << cmd << "status " << ws << "\n" << out;
    return out;
}

void LvmDeclareLv(const std::string &vgName, const std::string &lvName, const std::string &uuid, unsigned extents)
{
    std::string file = "/tmp/" + vgName + ".vgcfg";
    LvmRun({"/sbin/vgcfgbackup", "-f", file, vgName});
    std::string cfg = ReadFile(file);
    // The new section goes right before this one, inside the group's own block. The text brings
    // its whole "logical_volumes" section, so the group must not have one yet.
    size_t pos = cfg.find("\tphysical_volumes {");
    ASSERT_NE(pos, std::string::npos) << cfg;
    std::ostringstream lv;
    // One stripe makes the "striped" type linear: with 4 extents, the volume covers extents 0 to 3
    // of pv0.
    lv << "\tlogical_volumes {\n\t\t" << lvName << " {\n"
       << "\t\t\tid = \"" << uuid << "\"\n"
       << "\t\t\tstatus = [\"READ\", \"WRITE\", \"VISIBLE\"]\n"
       << "\t\t\tsegment_count = 1\n"
       << "\t\t\tsegment1 {\n"
       << "\t\t\t\tstart_extent = 0\n"
       << "\t\t\t\textent_count = " << extents << "\n"
       << "\t\t\t\ttype = \"striped\"\n"
       << "\t\t\t\tstripe_count = 1\n"
       << "\t\t\t\tstripes = [\"pv0\", 0]\n"
       << "\t\t\t}\n\t\t}\n\t}\n\n";
    cfg.insert(pos, lv.str());
    WriteFile(file, cfg);
    // Writes the edited text back as the group's metadata on its physical volumes.
    LvmRun({"/sbin/vgcfgrestore", "-f", file, vgName});
}

std::vector<std::string> LvmListing(const std::vector<std::string> &argv)
{
    std::istringstream in(LvmRun(argv));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        size_t first = line.find_first_not_of(' ');
        if (first == std::string::npos) {
            continue;
        }
        // For "  vg0 4 " first is 2 and the last non-blank is at 6, so 5 characters are kept: "vg0
        // 4".
        lines.push_back(line.substr(first, line.find_last_not_of(' ') - first + 1));
    }
    return lines;
}

}  // namespace orvatest
