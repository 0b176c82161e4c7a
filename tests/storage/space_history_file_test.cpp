// History copies of the space map: the members' disks, the folder, pruning.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "orva/storage.h"
#include "sandbox/harness.h"
#include "sandbox/smart_harness.h"

using namespace orvatest;

namespace {

// Runs ORVASpaceHistoryFileWrite and checks the XML copies it leaves in /etc/space. One hand-built
// volume, on an array with a present and an absent member, feeds the tests that look at disk
// entries, while the pruning test passes no spaces. The tests lay their files and fake devices
// first, write a copy, then find it by listing the folder, because its name carries digits not
// known beforehand. The layout test empties the folder between rows so that the one name found is
// the one just written.
std::vector<std::string> Copies()
{
    std::vector<std::string> v;
    DIR *d = opendir("/etc/space");
    while (struct dirent *e = readdir(d)) {
        // A search from position 0 can match only at the start, so this is a prefix test. It looks
        // at names alone, so a folder with such a name is listed too.
        if (std::string(e->d_name).rfind("space_history", 0) == 0) {
            v.emplace_back(e->d_name);
        }
    }
    closedir(d);
    // readdir gives no fixed order; the date digits have a fixed width, so sorting by name puts
    // the oldest copy first.
    std::sort(v.begin(), v.end());
    return v;
}

// The caller frees the record, and the array and its disks go with it.
ORVASPACEINFO *OneVolume()
{
    ORVASPACEINFO *s = ORVASpaceInfoAlloc();
    s->spaceType = 1;
    snprintf(s->szPath, sizeof(s->szPath), "/dev/md2");
    snprintf(s->szReference, sizeof(s->szReference), "/volume1");
    RAID_INFO *r = ORVARaidInfoAlloc();
    snprintf(r->szPath, sizeof(r->szPath), "/dev/md2");
    snprintf(r->szUuid, sizeof(r->szUuid), "u-md2");
    r->level = 2;
    r->majorVersion = 1;
    r->minorVersion = 2;
    const struct {
        const char *szDev;
        uint32_t state;
        int slot;
    } members[] = {{"/dev/hdb3", 1, 0}, {"/dev/hdz3", 16, -1}};
    // Holds the address of the link to fill next, so the members keep the table's order and the
    // first needs no special case.
    ORVARAIDDISK **ppTail = &r->pDisks;
    for (const auto &m : members) {
        ORVARAIDDISK *d = ORVARaidDiskListAlloc();
        snprintf(d->szDevPath, sizeof(d->szDevPath), "%s", m.szDev);
        d->state = m.state;
        d->slot = m.slot;
        *ppTail = d;
        ppTail = &d->pNext;
    }
    ORVARaidListPush(&s->pRaidList, r);
    return s;
}

}  // namespace

TEST(SpaceHistoryFile, DisksOfTheMembersAndTheFolder)
{
    WriteFile("/etc.defaults/orvainfo.conf", "usbportcfg=\"0xe\"\n");
    MakeAtaDisk("/dev/hdb");
    // The bytes 0x01 and 0xff have to come out as question marks, MODEL?X?, or xmllint below would
    // refuse the document.
    AtaDiskSetBlock("/dev/hdb", FK_DISK_IDENTIFY, IdentifyBlock("MODEL\x01X\xff", "SN-1", "FW1"));
    ORVASPACEINFO *s = OneVolume();
    // A known mask of 022 would leave a plain 0777 mkdir at 0755, so the 0700 checked below has to
    // come from the writer.
    mode_t old = umask(022);
    size_t mark = SyslogMark();
    ASSERT_EQ(ORVASpaceHistoryFileWrite(s), 0);
    // umask returns the mask it replaces, so this one call checks that the writer put 022 back and
    // also restores the test's own.
    EXPECT_EQ(umask(old), 022u);
    EXPECT_EQ(FileMode("/etc/space"), 0700u);
    std::vector<std::string> copies = Copies();
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_TRUE(TextMatches("space_history_<digits>_<digits>.xml", copies[0])) << copies[0];
    const std::string text = ReadFile("/etc/space/" + copies[0]);
    // The member without disk information is left out.
    EXPECT_TRUE(SyslogHas(mark, "space_map_document:<digits> failed to get disk info: [/dev/hdz3]"));
    // The text runs through the closing disks tag, so an entry for the second member would break
    // the match.
    EXPECT_NE(text.find("\t\t\t<raid path=\"/dev/md2\" uuid=\"u-md2\" level=\"raid1+spare\" version=\"1.2\">\n"
                        "\t\t\t\t<disks>\n"
                        "\t\t\t\t\t<disk status=\"normal\" dev_path=\"/dev/hdb3\" model=\"MODEL?X?\" serial=\"SN-1\" "
                        "partition_version=\"0\" slot=\"0\">\n"
                        "\t\t\t\t\t</disk>\n"
                        "\t\t\t\t</disks>\n"
                        "\t\t\t</raid>\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(RunProgram({"/usr/bin/xmllint", "--noout", "/etc/space/" + copies[0]}), 0);
    // The reader takes a history copy, its disks ignored.
    ORVASPACEINFO *pRead = nullptr;
    ASSERT_EQ(ORVASpaceMapFileParse(("/etc/space/" + copies[0]).c_str(), &pRead), 1);
    EXPECT_STREQ(pRead->pRaidList->pInfo->szPath, "/dev/md2");
    // The spare is still counted although the copy has no disk entry for it.
    EXPECT_EQ(pRead->pRaidList->pInfo->spareDisks, 1);
    ORVASpaceInfoFree(pRead);
    ORVASpaceInfoFree(s);
}

TEST(SpaceHistoryFile, KeepsTheTwentyNewest)
{
    MkdirP("/etc/space", 0700);
    for (int i = 0; i < 24; i++) {
        char szName[64];
        // Two-digit days, 01 to 24, keep name order equal to date order.
        snprintf(szName, sizeof(szName), "/etc/space/space_history_200001%02d_000000.xml", i + 1);
        WriteFile(szName, "<spaces/>\n");
    }
    // Its 1999 date makes it the oldest name, yet it must neither be removed nor take one of the
    // twenty places.
    MkdirP("/etc/space/space_history_19990101_000000.xml");  // a folder named like a copy
    ASSERT_EQ(ORVASpaceHistoryFileWrite(nullptr), 0);
    std::vector<std::string> copies = Copies();
    // 24 old files and the new one make 25, so days 01 to 05 go; the 20 left and the folder give
    // 21.
    ASSERT_EQ(copies.size(), 21u);
    EXPECT_EQ(copies[0], "space_history_19990101_000000.xml");
    EXPECT_EQ(copies[1], "space_history_20000106_000000.xml");
    EXPECT_EQ(copies[19], "space_history_20000124_000000.xml");
    EXPECT_TRUE(TextMatches("space_history_<digits>_<digits>.xml", copies[20])) << copies[20];
    EXPECT_EQ(ReadFile("/etc/space/" + copies[20]),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<spaces>\n</spaces>\n");
}

// The disk's layout version, matched with the unit's RAID support as the
// flag: partition types "fd" only match on a unit that supports RAID.
TEST(SpaceHistoryFile, PartitionVersionOfAMatchingLayout)
{
    struct Row {
        const char *szSupportRaid;  // the answer of the defaults' key reader
        const char *szPart1;
        const char *szPart2;
        // Rows two and three have the same partitions; only the RAID answer differs, and it turns
        // version 3 into 0.
        const char *szVersion;
    } const rows[] = {
        {"yes\n", "/dev/hdb1 256 4980480 fd Linux raid autodetect", "/dev/hdb2 4980736 4194304 fd Linux raid autodetect",
         "7"},
        {"no\n", "/dev/hdb1 63 530082 83 Linux", "/dev/hdb2 530145 787185 82 Linux swap", "3"},
        {"yes\n", "/dev/hdb1 63 530082 83 Linux", "/dev/hdb2 530145 787185 82 Linux swap", "0"},
    };
    WriteFile("/etc.defaults/orvainfo.conf", "usbportcfg=\"0xe\"\n");
    MakeAtaDisk("/dev/hdb");
    AtaDiskSetBlock("/dev/hdb", FK_DISK_IDENTIFY, IdentifyBlock("MODEL1", "SN-1", "FW1"));
    // Copies runs in the loop before the first write, so the folder has to exist by then.
    MkdirP("/etc/space", 0700);
    for (const Row &r : rows) {
        FakeProgram support;
        support.out = r.szSupportRaid;
        InstallFakeProgram("/bin/get_key_value", support);
        FakeProgram sfdisk;
        sfdisk.noStdin = true;
        // The third argument picks the partition: -N1 prints the first line, -N2 the second, and
        // other calls print nothing.
        sfdisk.script = std::string("case \"$3\" in -N1) echo '") + r.szPart1 + "';; -N2) echo '" + r.szPart2 +
                        "';; esac";
        InstallFakeProgram("/sbin/sfdisk", sfdisk);
        // Drops the previous row's copy, so copies[0] below can only be this row's.
        for (const std::string &c : Copies()) {
            unlink(("/etc/space/" + c).c_str());
        }
        ORVASPACEINFO *s = OneVolume();
        ASSERT_EQ(ORVASpaceHistoryFileWrite(s), 0) << r.szVersion;
        ORVASpaceInfoFree(s);
        std::vector<std::string> copies = Copies();
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_NE(ReadFile("/etc/space/" + copies[0])
                      .find("<disk status=\"normal\" dev_path=\"/dev/hdb3\" model=\"MODEL1\" serial=\"SN-1\" "
                            "partition_version=\"" +
                            std::string(r.szVersion) + "\" slot=\"0\">"),
                  std::string::npos)
            << r.szVersion << "\n"
            << ReadFile("/etc/space/" + copies[0]);
    }
}
