/*
 * Drives the map that keeps share settings beside smb.conf, written by ORVAShareMapSet and read by
 * ORVAShareMapGet. Setting looks up the share in smb.conf under its new name, takes keys from
 * there and replaces the section of the old name. With a guid the keys go under the guid, and the
 * share's name gets a link that reading follows. The tests therefore put the share into smb.conf
 * first, then set, then compare the map's text and what reading returns.
 */
#include <sys/stat.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "sandbox/flash_harness.h"
#include "share_test_util.h"

using namespace sharetest;
using orvatest::FileExists;
using orvatest::ReadFile;
using orvatest::WriteFile;

namespace {

const char kMap[] = "/usr/orva/etc/share_right.map";

// Record fills in no comment, guest ok or writeable; the map's lines for them come from here.
// "photos" already has its new name while its path still ends in usbshare1, as the rename test
// needs.
const char kConf[] =
    "[docs]\n\tpath=/volume1/docs\n\tguest ok=yes\n\twriteable=no\n"
    "[photos]\n\tcomment=\"My photos\"\n\tpath=/volumeUSB1/usbshare1\n\tguest ok=yes\n\twriteable=no\n"
    "[usbshare2]\n\tpath=/volumeUSB2/usbshare2\n\tguest ok=yes\n\twriteable=yes\n\tmediaindex=yes\n";

ORVASHARE Record(const char *szName, const char *szPath, uint32_t status = 0)
{
    ORVASHARE s = {};
    s.szName = const_cast<char *>(szName);
    s.szPath = const_cast<char *>(szPath);
    s.fType = 1;
    s.browseable = 1;
    s.status = status;
    s.cbEncKey = 32;
    return s;
}

// The lines of one section of the map (header excluded), sorted: the key
// order of a written section is the hash's.
std::vector<std::string> SectionLines(const std::string &text, const std::string &name)
{
    std::istringstream in(text);
    std::string line;
    std::vector<std::string> lines;
    bool fIn = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '[') {
            // The whole header is compared, so a name that merely begins alike does not match. A
            // missing section and one without keys both give an empty list.
            fIn = line == "[" + name + "]";
            continue;
        }
        if (fIn) {
            lines.push_back(line);
        }
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Frees the record it is handed and passes the result on: 0 for nothing found, 1 for a share the
// map alone knows, 2 for one that smb.conf holds too. Without a record the strings keep what they
// held.
int MapGet(const char *szKey, std::string *pName = nullptr, std::string *pPath = nullptr)
{
    ORVASHARE *pShare = nullptr;
    const int ret = ORVAShareMapGet(szKey, &pShare);
    if (pShare != nullptr) {
        if (pName != nullptr) {
            *pName = pShare->szName;
        }
        if (pPath != nullptr) {
            *pPath = pShare->szPath;
        }
        ORVAShareFree(pShare);
    }
    return ret;
}

}  // namespace

TEST(ShareRightMap, NameKinds)
{
    SetUpShares(kConf);
    const struct {
        const char *szName;
        int expected;
        int kind;
    } rgCases[] = {{"usbshare1", 1, 10}, {"satashare1-2", 1, 18}, {"usbbackup", 1, 10}, {"docs", 0, 0},
                   {"homes", 0, 2}};
    for (const auto &c : rgCases) {
        // Preset to a value no case expects, so a kind of 0 has to be written, not just left
        // alone. "homes" shows that a kind other than 0 does not by itself mean yes.
        int kind = -7;
        EXPECT_EQ(ShareNameNeedsRightMap(c.szName, &kind), c.expected) << c.szName;
        EXPECT_EQ(kind, c.kind) << c.szName;
    }
    EXPECT_EQ(ShareNameNeedsRightMap(nullptr, nullptr), 0);
    // Every name on a model without internal disks.
    WriteFile("/etc.defaults/orvainfo.conf", "maxdisks=\"0\"\n", 0644);
    int kind = 0;
    EXPECT_EQ(ShareNameNeedsRightMap("docs", &kind), 1);
    EXPECT_EQ(kind, 8);
}

TEST(ShareRightMap, InternalShareOnlyWithTheCapability)
{
    SetUpShares(kConf);
    ORVASHARE docs = Record("docs", "/volume1/docs");
    orvatest::BiosDevice();
    orvatest::BiosCapability(0);
    // Without the capability the call succeeds and writes nothing, so 0 does not prove that a map
    // exists.
    EXPECT_EQ(ORVAShareMapSet("docs", &docs, nullptr), 0);
    EXPECT_FALSE(FileExists(kMap));
    orvatest::BiosCapability(1);
    // Under this mask a file created with 0644 would end up 0600, so the check shows that the
    // map's mode does not depend on the caller. The mask holds for the whole process and is put
    // back at once.
    const mode_t old = umask(077);
    EXPECT_EQ(ORVAShareMapSet("docs", &docs, nullptr), 0);
    umask(old);
    EXPECT_EQ(orvatest::FileMode(kMap), 0644u);
    EXPECT_EQ(SectionLines(ReadFile(kMap), "docs"),
              (std::vector<std::string>{"\tdisplay name=docs", "\tguest ok=yes", "\tpath=/volume1/docs",
                                        "\twriteable=no"}));
}

TEST(ShareRightMap, RenameRewritesOnlyItsSection)
{
    SetUpShares(kConf);
    // A section on each side lets the text before and after the rewritten one be compared byte for
    // byte.
    const std::string before =
        "[other]\n\tpath=/volumeUSB2/other\n\tdisplay name=other\n"
        "[usbshare1]\n\tpath=/volumeUSB1/usbshare1\n\tdisplay name=usbshare1\n\tguest ok=yes\n"
        "[zlast]\n\tdisplay name=zlast\n";
    WriteFile(kMap, before, 0644);
    ORVASHARE photos = Record("photos", "/volumeUSB1/usbshare1");
    ASSERT_EQ(ORVAShareMapSet("usbshare1", &photos, nullptr), 0);
    const std::string after = ReadFile(kMap);
    EXPECT_EQ(after.substr(0, after.find("[photos]\n")), "[other]\n\tpath=/volumeUSB2/other\n\tdisplay name=other\n");
    EXPECT_EQ(after.substr(after.find("[zlast]")), "[zlast]\n\tdisplay name=zlast\n");
    // The old section had no comment; it comes from smb.conf and loses its quotes.
    EXPECT_EQ(SectionLines(after, "photos"),
              (std::vector<std::string>{"\tcomment=My photos", "\tdisplay name=photos", "\tguest ok=yes",
                                        "\tpath=/volumeUSB1/usbshare1", "\twriteable=no"}));
    EXPECT_TRUE(SectionLines(after, "usbshare1").empty());
    std::string name;
    EXPECT_EQ(MapGet("photos", &name), 2);  // the share exists in smb.conf
    EXPECT_EQ(name, "photos");
}

TEST(ShareRightMap, GuidSectionAndItsLink)
{
    SetUpShares(kConf);
    // The disk's first set: the share's keys under the guid, a link under
    // the share's name.
    ORVASHARE usb = Record("usbshare2", "/volumeUSB2/usbshare2");
    ASSERT_EQ(ORVAShareMapSet("usbshare2", &usb, "GUID-A|"), 0);
    const std::string map = ReadFile(kMap);
    EXPECT_EQ(SectionLines(map, "usbshare2"), std::vector<std::string>{"\tguid=GUID-A|"});
    EXPECT_EQ(SectionLines(map, "GUID-A|"),
              (std::vector<std::string>{"\tdisplay name=usbshare2", "\tguest ok=yes", "\tmediaindex=yes",
                                        "\tpath=/volumeUSB2/usbshare2", "\twriteable=yes"}));
    std::string name;
    std::string path;
    EXPECT_EQ(MapGet("usbshare2", &name, &path), 2);
    EXPECT_EQ(name, "usbshare2");
    EXPECT_EQ(path, "/volumeUSB2/usbshare2");
    // Result 2 is a success although it leaves this code behind.
    EXPECT_EQ(OLIBCErrGet(), 0x1300u);
    // The link leads to the guid's section whatever the section's name.
    WriteFile(kMap, "[gone]\n\tguid=GUID-B|\n[GUID-B|]\n\tdisplay name=gone\n\tpath=/volumeUSB3/gone\n"
                    "\tguest ok=yes\n\twriteable=yes\n",
              0644);
    // The result is 1 because smb.conf has no share "gone". Name and path come from the guid's
    // section, as [gone] holds the link alone.
    EXPECT_EQ(MapGet("gone", &name, &path), 1);
    EXPECT_EQ(name, "gone");
    EXPECT_EQ(path, "/volumeUSB3/gone");
}

TEST(ShareRightMap, MissingAndLoopingSectionsGiveNothing)
{
    SetUpShares(kConf);
    ORVASHARE *pShare = nullptr;
    EXPECT_EQ(ORVAShareMapGet("GUID-A|", &pShare), 0);  // no map
    EXPECT_EQ(pShare, nullptr);
    WriteFile(kMap,
              "[self]\n\tguid=self\n[l1]\n\tguid=l2\n[l2]\n\tguid=l1\n[nodisplay]\n\tpath=/volumeUSB1/x\n", 0644);
    const size_t mark = orvatest::SyslogMark();
    // Loops and a section without a display name give 0 like an absent key, with no record to
    // free. A limit of 8 links ends the loops.
    for (const char *sz : {"self", "l1", "nodisplay", "absent"}) {
        EXPECT_EQ(ORVAShareMapGet(sz, &pShare), 0) << sz;
        EXPECT_EQ(pShare, nullptr) << sz;
    }
    EXPECT_TRUE(orvatest::SyslogHas(mark, "share_map_get:<digits> guid links from [self] in " + std::string(kMap) +
                                              " go deeper than 8"));
    EXPECT_EQ(ORVAShareMapGet("", &pShare), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    EXPECT_EQ(ORVAShareMapGet("self", nullptr), -1);
    EXPECT_EQ(ORVAShareMapSet(nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x0D00u);
    // A share that smb.conf does not hold.
    EXPECT_EQ(ORVAShareMapSet("usbshare9", nullptr, nullptr), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x2000u);
}

TEST(ShareRightMap, IndexedStaysOnceSet)
{
    SetUpShares(kConf);
    // The status bit brings the "indexed" line: the guid test sets the same share without it and
    // gets mediaindex=yes alone.
    ORVASHARE usb = Record("usbshare2", "/volumeUSB2/usbshare2", ORVA_SHARE_MEDIAINDEX);
    ASSERT_EQ(ORVAShareMapSet("usbshare2", &usb, nullptr), 0);
    const auto lines = SectionLines(ReadFile(kMap), "usbshare2");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "\tindexed=yes"), lines.end());
    // Media indexing switched off: smb.conf says no, the map keeps "indexed".
    std::string conf = kConf;
    conf.replace(conf.find("mediaindex=yes"), 14, "mediaindex=no");
    WriteSmbConf(conf);
    // With the bit cleared and smb.conf saying no, "indexed" can come only from the section being
    // replaced, so its old keys must be read before it is rewritten.
    usb.status = 0;
    ASSERT_EQ(ORVAShareMapSet("usbshare2", &usb, nullptr), 0);
    EXPECT_EQ(SectionLines(ReadFile(kMap), "usbshare2"),
              (std::vector<std::string>{"\tdisplay name=usbshare2", "\tguest ok=yes", "\tindexed=yes",
                                        "\tmediaindex=no", "\tpath=/volumeUSB2/usbshare2", "\twriteable=yes"}));
}

TEST(ShareRightMap, RenameToTheGuidWritesNoSelfLink)
{
    SetUpShares(std::string(kConf) + "[GUIDA]\n\tpath=/volumeUSB2/usbshare2\n\tguest ok=yes\n\twriteable=yes\n");
    ORVASHARE usb = Record("usbshare2", "/volumeUSB2/usbshare2");
    ASSERT_EQ(ORVAShareMapSet("usbshare2", &usb, "GUIDA"), 0);
    ORVASHARE renamed = Record("GUIDA", "/volumeUSB2/usbshare2");
    // Name and guid are now the same. A link from [GUIDA] to itself would loop like [self] above
    // and reading would find nothing, so the keys stand there with no guid line, and the old
    // name's link goes.
    ASSERT_EQ(ORVAShareMapSet("usbshare2", &renamed, "GUIDA"), 0);
    const std::string map = ReadFile(kMap);
    EXPECT_TRUE(SectionLines(map, "usbshare2").empty()) << map;
    EXPECT_EQ(SectionLines(map, "GUIDA"),
              (std::vector<std::string>{"\tdisplay name=GUIDA", "\tguest ok=yes", "\tpath=/volumeUSB2/usbshare2",
                                        "\twriteable=yes"}));
    std::string name;
    EXPECT_EQ(MapGet("GUIDA", &name), 2);
    EXPECT_EQ(name, "GUIDA");
}
