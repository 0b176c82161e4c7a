// The space map file: the text written, reading it back, escaping, safe
// replacement and the reader's rules.
#include <dirent.h>
#include <errno.h>
#include <string.h>

#include <string>
#include <vector>

#include "orva/storage.h"
#include "sandbox/disk_harness.h"
#include "sandbox/harness.h"

using namespace orvatest;

namespace {

// The path is fixed: the write call takes only the list, while the parser is told which file to
// read.
const char kMap[] = "/tmp/space/space_mapping.xml";

// The caller owns the new array until ORVARaidListPush hands it to a space, after which freeing
// the list of spaces is all these tests do.
RAID_INFO *Array(const char *szPath, uint32_t level, const char *szUuid, int major, int minor,
                 const std::vector<std::pair<std::string, uint32_t>> &members = {})
{
    RAID_INFO *r = ORVARaidInfoAlloc();
    snprintf(r->szPath, sizeof(r->szPath), "%s", szPath);
    snprintf(r->szUuid, sizeof(r->szUuid), "%s", szUuid);
    r->level = level;
    // The version text is made from both numbers: 1 and 2 give "1.2", 0 and 90 give "0.90".
    r->majorVersion = major;
    r->minorVersion = minor;
    // Points at the link to fill next, so members keep their order and the first one needs no
    // special case.
    ORVARAIDDISK **ppTail = &r->pDisks;
    for (const auto &m : members) {
        ORVARAIDDISK *d = ORVARaidDiskListAlloc();
        snprintf(d->szDevPath, sizeof(d->szDevPath), "%s", m.first.c_str());
        // State 16 marks a spare: /dev/hdb3 with it is what makes md2 come out as "raid5+spare",
        // while md3, whose one member has state 1, has no suffix.
        d->state = m.second;
        *ppTail = d;
        ppTail = &d->pNext;
    }
    return r;
}

// The new space belongs to the list. The returned pointer is for filling it in and is no longer
// valid once the list is freed. Pushing adds at the end, which is why the written file has the
// order of the calls.
ORVASPACEINFO *Space(ORVASPACEINFO **ppList, uint32_t type, const char *szPath, const char *szRef)
{
    ORVASPACEINFO *s = ORVASpaceInfoAlloc();
    s->spaceType = type;
    snprintf(s->szPath, sizeof(s->szPath), "%s", szPath);
    snprintf(s->szReference, sizeof(s->szReference), "%s", szRef);
    ORVASpaceInfoPush(ppList, s);
    return s;
}

void AddLv(ORVAVGINFO *vg, uint32_t kind, const char *szName, const char *szRef)
{
    ORVALVINFO *lv = ORVALvmLvInfoAlloc();
    lv->referenceType = kind;
    snprintf(lv->szName, sizeof(lv->szName), "%s", szName);
    // The group's path must be set before this is called, since the volume's path is built from
    // it: "/dev/vg1" and "volume_1" give "/dev/vg1/volume_1".
    snprintf(lv->szPath, sizeof(lv->szPath), "%s/%s", vg->szPath, szName);
    snprintf(lv->szReference, sizeof(lv->szReference), "%s", szRef);
    ORVALvmLvListAppend(&vg->pLVList, lv);
}

// A pool over a RAID 5 with a spare and a RAID 1 carrying a volume and a
// LUN; a volume on one array; an iSCSI space; an SSD cache; an unused array.
ORVASPACEINFO *Spaces()
{
    ORVASPACEINFO *pList = nullptr;
    // The type and the reference text have to agree: 4 goes with "@storage_pool", 1 with a volume
    // path, 2 with an iSCSI name, 8 with "@ssd_cache" and 16 with "@unused". The reader works out
    // the type from the reference.
    ORVASPACEINFO *pool = Space(&pList, 4, "/dev/vg1", "@storage_pool");
    pool->pVgInfo = ORVALvmVgInfoAlloc();
    ORVAVGINFO *vg = pool->pVgInfo;
    snprintf(vg->szPath, sizeof(vg->szPath), "/dev/vg1");
    snprintf(vg->szUUID, sizeof(vg->szUUID), "vg-uuid-1");
    vg->designedPVCount = 2;
    vg->fNormal = 1;
    vg->ullTotalSize = 5000000000ull;
    vg->ullFreeSize = 1000;
    vg->ullExtentSize = 4194304;
    AddLv(vg, 1, "volume_1", "/volume1");
    AddLv(vg, 2, "iscsi_0", "iqn.2000-01.com.example:target-1");
    // The level is a code and not the RAID number: 1 is written as raid0, 2 as raid1 and 4 as
    // raid5.
    ORVARaidListPush(&pool->pRaidList, Array("/dev/md2", 4, "u-md2", 1, 2, {{"/dev/hda3", 1}, {"/dev/hdb3", 16}}));
    ORVARaidListPush(&pool->pRaidList, Array("/dev/md3", 2, "u-md3", 0, 90, {{"/dev/hdc3", 1}}));
    ORVASPACEINFO *vol = Space(&pList, 1, "/dev/md4", "/volume2");
    ORVARaidListPush(&vol->pRaidList, Array("/dev/md4", 2, "u-md4", 1, 2));
    ORVASPACEINFO *trg = Space(&pList, 2, "/dev/md5", "iqn.target5");
    ORVARaidListPush(&trg->pRaidList, Array("/dev/md5", 1, "u-md5", 1, 2));
    // The part after the colon is the uuid of md4, the array of the volume above. It is all that
    // is left of the reference after reading.
    ORVASPACEINFO *cache = Space(&pList, 8, "/dev/md6", "@ssd_cache:u-md4");
    ORVARaidListPush(&cache->pRaidList, Array("/dev/md6", 2, "u-md6", 1, 2));
    ORVASPACEINFO *unused = Space(&pList, 16, "/dev/md7", "@unused");
    ORVARaidListPush(&unused->pRaidList, Array("/dev/md7", 4, "u-md7", 1, 2));
    return pList;
}

// Compared byte for byte, so tabs and the space before a closing bracket count. A pool wraps its
// arrays in lvm and raids and its volumes in lists, while a space on one array has them directly
// under device and reference. Member disks are not written; only the suffix "+spare" tells of
// them.
const char kGolden[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<spaces>\n"
    "\t<space path=\"/dev/vg1\" reference=\"@storage_pool\" >\n"
    "\t\t<device>\n"
    "\t\t\t<lvm path=\"/dev/vg1\" uuid=\"vg-uuid-1\" designed_pv_counts=\"2\" status=\"normal\" "
    "total_size=\"5000000000\" free_size=\"1000\" pe_size=\"4194304\">\n"
    "\t\t\t\t<raids>\n"
    "\t\t\t\t\t<raid path=\"/dev/md2\" uuid=\"u-md2\" level=\"raid5+spare\" version=\"1.2\">\n"
    "\t\t\t\t\t</raid>\n"
    "\t\t\t\t\t<raid path=\"/dev/md3\" uuid=\"u-md3\" level=\"raid1\" version=\"0.90\">\n"
    "\t\t\t\t\t</raid>\n"
    "\t\t\t\t</raids>\n"
    "\t\t\t</lvm>\n"
    "\t\t</device>\n"
    "\t\t<reference>\n"
    "\t\t\t<volumes>\n"
    "\t\t\t\t<volume path=\"/volume1\" dev_path=\"/dev/vg1/volume_1\">\n"
    "\t\t\t\t</volume>\n"
    "\t\t\t</volumes>\n"
    "\t\t\t<iscsitrgs>\n"
    "\t\t\t\t<iscsitrg path=\"iqn.2000-01.com.example:target-1\" dev_path=\"/dev/vg1/iscsi_0\">\n"
    "\t\t\t\t</iscsitrg>\n"
    "\t\t\t</iscsitrgs>\n"
    "\t\t</reference>\n"
    "\t</space>\n"
    "\t<space path=\"/dev/md4\" reference=\"/volume2\" >\n"
    "\t\t<device>\n"
    "\t\t\t<raid path=\"/dev/md4\" uuid=\"u-md4\" level=\"raid1\" version=\"1.2\">\n"
    "\t\t\t</raid>\n"
    "\t\t</device>\n"
    "\t\t<reference>\n"
    "\t\t\t<volume path=\"/volume2\" dev_path=\"/dev/md4\">\n"
    "\t\t\t</volume>\n"
    "\t\t</reference>\n"
    "\t</space>\n"
    "\t<space path=\"/dev/md5\" reference=\"iqn.target5\" >\n"
    "\t\t<device>\n"
    "\t\t\t<raid path=\"/dev/md5\" uuid=\"u-md5\" level=\"raid0\" version=\"1.2\">\n"
    "\t\t\t</raid>\n"
    "\t\t</device>\n"
    "\t\t<reference>\n"
    "\t\t\t<iscsitrg path=\"iqn.target5\" dev_path=\"/dev/md5\">\n"
    "\t\t\t</iscsitrg>\n"
    "\t\t</reference>\n"
    "\t</space>\n"
    "\t<space path=\"/dev/md6\" reference=\"@ssd_cache:u-md4\" >\n"
    "\t\t<device>\n"
    "\t\t\t<raid path=\"/dev/md6\" uuid=\"u-md6\" level=\"raid1\" version=\"1.2\">\n"
    "\t\t\t</raid>\n"
    "\t\t</device>\n"
    "\t\t<reference>\n"
    "\t\t</reference>\n"
    "\t</space>\n"
    "\t<space path=\"/dev/md7\" reference=\"@unused\" >\n"
    "\t\t<device>\n"
    "\t\t\t<raid path=\"/dev/md7\" uuid=\"u-md7\" level=\"raid5\" version=\"1.2\">\n"
    "\t\t\t</raid>\n"
    "\t\t</device>\n"
    "\t\t<reference>\n"
    "\t\t</reference>\n"
    "\t</space>\n"
    "</spaces>\n";

std::vector<std::string> Arrays(const ORVASPACEINFO *s)
{
    std::vector<std::string> v;
    for (const ORVARAIDLIST *p = s->pRaidList; p != nullptr; p = p->pNext) {
        // Joins path, level code and number of spares, so md2 becomes "/dev/md2:4:1" and a
        // mismatch prints as readable text.
        v.push_back(std::string(p->pInfo->szPath) + ":" + std::to_string(p->pInfo->level) + ":" +
                    std::to_string(p->pInfo->spareDisks));
    }
    return v;
}

bool XmllintInstalled()
{
    return access("/usr/bin/xmllint", X_OK) == 0;
}

std::vector<std::string> SpaceDirNames()
{
    std::vector<std::string> v;
    DIR *d = opendir("/tmp/space");
    while (struct dirent *e = readdir(d)) {
        // Skips the entries "." and ".." and other names with a leading dot. What is left shows
        // whether a failed write has left a second file beside the map.
        if (e->d_name[0] != '.') {
            v.emplace_back(e->d_name);
        }
    }
    closedir(d);
    return v;
}

}  // namespace

TEST(SpaceMapFile, GoldenFileAndReadBack)
{
    if (!XmllintInstalled()) {
        GTEST_SKIP() << "xmllint (libxml2-utils) is not installed";
    }
    ORVASPACEINFO *pList = Spaces();
    ASSERT_EQ(ORVASpaceMapFileWrite(pList), 0);
    // The list is freed and read anew, so the checks below can only see what went through the
    // file.
    ORVASpaceInfoFree(pList);
    EXPECT_EQ(ReadFile(kMap), kGolden);
    EXPECT_EQ(RunProgram({"/usr/bin/xmllint", "--noout", kMap}), 0);

    pList = nullptr;
    // The return value is the number of spaces, which must match the length of the list.
    ASSERT_EQ(ORVASpaceMapFileParse(kMap, &pList), 5);
    ASSERT_EQ(ORVASpaceInfoCount(pList), 5);
    const ORVASPACEINFO *pool = pList;
    EXPECT_EQ(pool->spaceType, 4u);
    EXPECT_STREQ(pool->szReference, "@storage_pool");
    EXPECT_STREQ(pool->szPoolPath, "/dev/vg1");
    EXPECT_EQ(Arrays(pool), (std::vector<std::string>{"/dev/md2:4:1", "/dev/md3:2:0"}));
    ASSERT_NE(pool->pVgInfo, nullptr);
    const ORVAVGINFO *vg = pool->pVgInfo;
    // The file holds no group name: it is the last part of the path "/dev/vg1".
    EXPECT_STREQ(vg->szName, "vg1");
    EXPECT_STREQ(vg->szUUID, "vg-uuid-1");
    EXPECT_EQ(vg->designedPVCount, 2);
    EXPECT_EQ(vg->fNormal, 1u);
    EXPECT_EQ(vg->ullTotalSize, 5000000000ull);
    EXPECT_EQ(vg->ullFreeSize, 1000u);
    EXPECT_EQ(vg->ullExtentSize, 4194304u);
    // The group's physical volumes are not written separately. The reader fills this list with the
    // paths of the raid elements, in their order.
    ASSERT_EQ(vg->pslPVList->nItem, 2);
    EXPECT_STREQ(vg->pslPVList->item[0], "/dev/md2");
    EXPECT_STREQ(vg->pslPVList->item[1], "/dev/md3");
    const ORVALVINFO *lv1 = vg->pLVList;
    ASSERT_NE(lv1, nullptr);
    const ORVALVINFO *lv2 = lv1->pNext;
    ASSERT_NE(lv2, nullptr);
    EXPECT_EQ(lv1->referenceType, 1u);
    EXPECT_STREQ(lv1->szName, "volume_1");
    EXPECT_STREQ(lv1->szPath, "/dev/vg1/volume_1");
    // Made up by the reader from the group and volume names, as the file has only the path in
    // dev_path.
    EXPECT_STREQ(lv1->szMapperPath, "/dev/mapper/vg1-volume_1");
    EXPECT_STREQ(lv1->szReference, "/volume1");
    EXPECT_EQ(lv2->referenceType, 2u);
    EXPECT_STREQ(lv2->szMapperPath, "/dev/mapper/vg1-iscsi_0");
    EXPECT_STREQ(lv2->szReference, "iqn.2000-01.com.example:target-1");
    const ORVASPACEINFO *vol = pool->pNext, *trg = vol->pNext, *cache = trg->pNext, *unused = cache->pNext;
    EXPECT_EQ(vol->spaceType, 1u);
    EXPECT_STREQ(vol->szReference, "/volume2");
    // Without a group, the array's own path stands as the pool path, and there is no group record.
    EXPECT_STREQ(vol->szPoolPath, "/dev/md4");
    EXPECT_EQ(vol->pVgInfo, nullptr);
    EXPECT_EQ(Arrays(vol), (std::vector<std::string>{"/dev/md4:2:0"}));
    EXPECT_EQ(trg->spaceType, 2u);
    EXPECT_STREQ(trg->szReference, "iqn.target5");
    EXPECT_EQ(cache->spaceType, 8u);
    // The prefix "@ssd_cache:" is cut off on reading, whereas "@unused" and "@storage_pool" stay
    // as they are.
    EXPECT_STREQ(cache->szReference, "u-md4");
    EXPECT_EQ(unused->spaceType, 16u);
    EXPECT_STREQ(unused->szReference, "@unused");
    ORVASpaceInfoFree(pList);
}

TEST(SpaceMapFile, ValuesAreEscapedOrRefused)
{
    if (!XmllintInstalled()) {
        GTEST_SKIP() << "xmllint (libxml2-utils) is not installed";
    }
    // Besides the five characters XML reserves, this has a tab, a line feed and a carriage return.
    // A parser turns those three into spaces in an attribute unless they are written as character
    // references.
    const std::string kOdd = "a&b<c>d\"e'f\tg\nh\ri";
    ORVASPACEINFO *pList = nullptr;
    ORVASPACEINFO *s = Space(&pList, 2, "/dev/md5", kOdd.c_str());
    ORVARaidListPush(&s->pRaidList, Array("/dev/md5", 1, "u&5", 1, 2));
    ASSERT_EQ(ORVASpaceMapFileWrite(pList), 0);
    std::string out;
    // xmllint reads the file independently, so a mistake shared by the writer and the reader here
    // would still be noticed.
    EXPECT_EQ(RunProgram({"/usr/bin/xmllint", "--xpath", "string(/spaces/space/@reference)", kMap}, &out), 0);
    EXPECT_EQ(out, kOdd + "\n");  // xmllint ends its output with a line feed
    ORVASPACEINFO *pRead = nullptr;
    ASSERT_EQ(ORVASpaceMapFileParse(kMap, &pRead), 1);
    EXPECT_EQ(std::string(pRead->szReference), kOdd);
    EXPECT_STREQ(pRead->pRaidList->pInfo->szUuid, "u&5");
    ORVASpaceInfoFree(pRead);

    // Text XML cannot carry fails the write; the old map stays.
    const std::string old = ReadFile(kMap);
    // XML 1.0 does not allow the character 0x01 even as a reference, and the byte 0xFF does not
    // occur in UTF-8. The x after each escape is no hex digit, so it ends the escape.
    for (const char *szBad : {"iqn\x01x", "iqn\xffx"}) {
        snprintf(s->szReference, sizeof(s->szReference), "%s", szBad);
        EXPECT_EQ(ORVASpaceMapFileWrite(pList), -1);
        EXPECT_EQ(ReadFile(kMap), old);
    }
    // A reference that would read back as another type.
    snprintf(s->szReference, sizeof(s->szReference), "/volume3");
    // The file has no field for the type. With this reference the iSCSI space (2) would come back
    // as a volume (1), so the write must fail rather than change its meaning.
    EXPECT_EQ(ORVASpaceMapFileWrite(pList), -1);
    EXPECT_EQ(ReadFile(kMap), old);
    ORVASpaceInfoFree(pList);
}

TEST(SpaceMapFile, FailedWritesKeepTheOldMap)
{
    ORVASPACEINFO *pList = Spaces();
    ASSERT_EQ(ORVASpaceMapFileWrite(pList), 0);
    const std::string old = ReadFile(kMap);
    ORVASPACEINFO *pSecond = pList->pNext;
    // Makes the new map differ from the old one. With the same content, the comparison after a
    // failed write would prove nothing.
    snprintf(pSecond->szReference, sizeof(pSecond->szReference), "/volume9");
    // (The map goes out through stdio, whose buffered writes the flush op fails.)
    for (FkOp op : {FK_OP_FLUSH, FK_OP_FSYNC, FK_OP_CLOSE, FK_OP_RENAME}) {
        // The star at the end also takes in longer names that start like the map's, such as a new
        // file written beside it before the rename.
        FaultAdd(op, "/tmp/space/space_mapping.xml*", 1, EIO, 0);
        size_t mark = SyslogMark();
        EXPECT_EQ(ORVASpaceMapFileWrite(pList), -1) << op;
        // Cleared before the checks, so that they and the next round meet no leftover fault.
        FaultClearAll();
        EXPECT_EQ(ReadFile(kMap), old) << op;
        // A failed write must also clean up: the map is the only name left in the folder.
        EXPECT_EQ(SpaceDirNames(), (std::vector<std::string>{"space_mapping.xml"})) << op;
        EXPECT_FALSE(SyslogTextsSince(mark).empty()) << op;
    }
    // The same list goes through without faults, so the failures above were due to the faults and
    // not to the data.
    ASSERT_EQ(ORVASpaceMapFileWrite(pList), 0);
    EXPECT_NE(ReadFile(kMap).find("/volume9"), std::string::npos);
    ORVASpaceInfoFree(pList);
}

TEST(SpaceMapFile, ReaderRules)
{
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<spaces>\n";
    // Four spaces that test one rule or more each: attributes in reverse order and nested disks; a
    // cache without a uuid and a second array of unknown level; a group with an unknown attribute;
    // a reference on both sides of the device. The element "other" must not count as a space.
    WriteFile("/tmp/space/a.xml",
              head +
                  "<space reference=\"/volume1\" path=\"/dev/md2\" ><device>"
                  "<raid path=\"/dev/md2\" uuid=\"u\" level=\"raid10\" version=\"1.2\"><disks><disk/></disks></raid>"
                  "</device></space>\n"
                  "<space path=\"/dev/md3\" reference=\"@ssd_cache\" ><device>"
                  "<raid path=\"/dev/md3\" uuid=\"u\" level=\"raid5+spare\" version=\"1.2\"></raid>"
                  "<raid path=\"/dev/md9\" uuid=\"u\" level=\"raid7\" size=\"1\"></raid>"
                  "</device></space>\n"
                  "<space path=\"/dev/vg1\" reference=\"@storage_pool\" ><device>"
                  "<lvm path=\"/dev/vg1\" color=\"red\"></lvm></device></space>\n"
                  "<space path=\"/dev/vg2\" reference=\"@storage_pool\" >"
                  "<reference><volumes><volume path=\"/volume2\" dev_path=\"/dev/vg2/volume_2\"/></volumes></reference>"
                  "<device><lvm path=\"/dev/vg2\"></lvm></device>"
                  "<reference><volumes><volume path=\"/volume3\" dev_path=\"volume_3\"/></volumes></reference>"
                  "</space>\n"
                  "<other/>\n</spaces>\n");
    ORVASPACEINFO *pList = nullptr;
    size_t mark = SyslogMark();
    ASSERT_EQ(ORVASpaceMapFileParse("/tmp/space/a.xml", &pList), 4);
    const ORVASPACEINFO *a = pList, *b = a->pNext, *c = b->pNext, *d = c->pNext;
    EXPECT_STREQ(a->szPath, "/dev/md2");
    EXPECT_STREQ(a->szPoolPath, "");  // reference came before path
    // raid10 has the code 16, and the disks nested in the array are passed over without harm to
    // it.
    EXPECT_EQ(Arrays(a), (std::vector<std::string>{"/dev/md2:16:0"}));
    EXPECT_EQ(b->spaceType, 8u);
    EXPECT_STREQ(b->szReference, "");
    // md9 is dropped for its level "raid7" while md3 in the same space stays. The suffix "+spare"
    // is read as one spare, as the text gives no number.
    EXPECT_EQ(Arrays(b), (std::vector<std::string>{"/dev/md3:4:1"}));
    EXPECT_TRUE(SyslogHas(mark, "space_map_file_parse:<digits> bad parameters: raid_level='raid7'"));
    EXPECT_TRUE(SyslogHas(mark, "space_map_file_parse:<digits> Unknown attr: 'size'"));
    // The unknown attribute costs the space its group record, but the space itself stays in the
    // list and in the count of 4.
    EXPECT_EQ(c->pVgInfo, nullptr);
    EXPECT_TRUE(SyslogHas(mark, "space_map_file_parse:<digits> Unknown attr: 'color'"));
    ASSERT_NE(d->pVgInfo, nullptr);
    // Neither volume gets in: the first comes before the lvm element, when there is no group yet
    // to take it, and "volume_3" is no path of a logical volume.
    EXPECT_EQ(d->pVgInfo->pLVList, nullptr);
    EXPECT_TRUE(SyslogHas(mark, "space_map_file_parse:<digits> <reference> SHOULD not be in front of <devices>"));
    EXPECT_TRUE(SyslogHas(mark, "space_map_file_parse:<digits> not lv path: volume_3"));
    ORVASpaceInfoFree(pList);

    // Unusable files.
    WriteFile("/tmp/space/root.xml", head.substr(0, head.find("<spaces>")) + "<maps></maps>\n");
    WriteFile("/tmp/space/broken.xml", head + "<space path=\"/dev/md2\"\n");
    // The content is a proper map without spaces, so the name, which does not end in .xml, is what
    // gets it refused.
    WriteFile("/tmp/space/map.txt", head + "</spaces>\n");
    pList = nullptr;
    EXPECT_EQ(ORVASpaceMapFileParse("/tmp/space/root.xml", &pList), -1);
    EXPECT_EQ(ORVASpaceMapFileParse("/tmp/space/broken.xml", &pList), -1);
    EXPECT_EQ(ORVASpaceMapFileParse("/tmp/space/map.txt", &pList), -1);
    EXPECT_EQ(ORVASpaceMapFileParse(nullptr, &pList), -1);
    EXPECT_EQ(ORVASpaceMapFileParse("/tmp/space/a.xml", nullptr), -1);
    // None of the failed calls may have set the list, or the caller would be left with something
    // to free.
    EXPECT_EQ(pList, nullptr);
    // A missing file is not an error but a map with 0 spaces, unlike a file that is there and
    // cannot be read.
    EXPECT_EQ(ORVASpaceMapFileParse("/tmp/space/missing.xml", &pList), 0);
    EXPECT_EQ(pList, nullptr);
}

TEST(SpaceMapFile, FullFolderKeepsTheOldMap)
{
    MkdirP("/tmp/space");
    // 8192 bytes are enough for the first map with its single space, but not for the big one that
    // follows.
    MountTmpfs("/tmp/space", 0, "size=8k,mode=0755");  // root's folder, not a 1777 one
    ORVASPACEINFO *pList = nullptr;
    Space(&pList, 2, "/dev/md5", "iqn.target5");
    ASSERT_EQ(ORVASpaceMapFileWrite(pList), 0);
    const std::string old = ReadFile(kMap);
    // Enough spaces to fill the folder.
    for (int i = 0; i < 200; i++) {
        // A space like this takes more than 200 bytes of text, so 200 of them need over 40000,
        // several times what the folder holds.
        Space(&pList, 2, "/dev/md5", ("iqn.target" + std::to_string(i)).c_str());
    }
    EXPECT_EQ(ORVASpaceMapFileWrite(pList), -1);
    // The old map can survive a full folder only if it is left alone until the new text has been
    // written completely.
    EXPECT_EQ(ReadFile(kMap), old);
    // The part that was written must be removed again, or it would go on filling the folder.
    EXPECT_EQ(SpaceDirNames(), (std::vector<std::string>{"space_mapping.xml"}));
    ORVASpaceInfoFree(pList);
}
