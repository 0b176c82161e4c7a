// Helpers of the space enumeration tests: hand-built arrays and records, map
// files, md stand-ins and building files.
#ifndef ORVA_TEST_SPACE_ENUM_FIXTURE_H
#define ORVA_TEST_SPACE_ENUM_FIXTURE_H

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orva/storage.h"
#include "sandbox/harness.h"
#include "sandbox/raid_harness.h"

namespace orvatest {

// Without it every disk has port kind 0 (and no partition number).
inline void PortConfig()
{
    WriteFile("/etc.defaults/orvainfo.conf", "usbportcfg=\"0x6\"\n");
}

// An array record with members (member order as given).
inline RAID_INFO *HandArray(const char *szPath, uint32_t level, const std::vector<const char *> &members,
                            uint32_t status = ORVA_RAID_STATUS_NORMAL)
{
    RAID_INFO *p = ORVARaidInfoAlloc();
    snprintf(p->szPath, sizeof(p->szPath), "%s", szPath);
    p->level = level;
    p->status = status;
    ORVARAIDDISK **ppTail = &p->pDisks;
    for (const char *sz : members) {
        ORVARAIDDISK *d = ORVARaidDiskListAlloc();
        snprintf(d->szDevPath, sizeof(d->szDevPath), "%s", sz);
        *ppTail = d;
        ppTail = &d->pNext;
    }
    return p;
}

// Appends an array at the end of the record's arrays.
inline void AddArray(ORVASPACEINFO *pSpace, RAID_INFO *pArray)
{
    ORVARAIDLIST **pp = &pSpace->pRaidList;
    while (*pp != nullptr) {
        pp = &(*pp)->pNext;
    }
    *pp = static_cast<ORVARAIDLIST *>(calloc(1, sizeof(ORVARAIDLIST)));
    (*pp)->pInfo = pArray;
}

inline ORVASPACEINFO *HandSpace(const char *szPath, uint32_t spaceType = ORVA_SPACE_TYPE_VOLUME)
{
    ORVASPACEINFO *p = ORVASpaceInfoAlloc();
    snprintf(p->szPath, sizeof(p->szPath), "%s", szPath);
    snprintf(p->szPoolPath, sizeof(p->szPoolPath), "%s", szPath);
    p->spaceType = spaceType;
    return p;
}

// A running array at "/dev/md<n>" for the md stand-in: a RAID 5 of the
// members (all in sync), cbSize bytes.
inline void LiveArray(int n, const std::vector<std::string> &members, uint64_t cbSize = 1ull << 30, int level = 5)
{
    MdArray array;
    array.level = level;
    array.sizeKiB = static_cast<int>(cbSize >> 10);
    array.raidDisks = static_cast<int>(members.size());
    array.activeDisks = static_cast<int>(members.size());
    array.cbSize = cbSize;
    const std::string md = "md" + std::to_string(n);
    MdNode("/dev/" + md, array, kMdMajor, static_cast<unsigned>(n));
    for (size_t i = 0; i < members.size(); i++) {
        SysMdMember(md, members[i], "in_sync\n", std::to_string(i) + "\n");
    }
}

// The paths of a list in order.
inline std::vector<std::string> Paths(const ORVASPACEINFO *p)
{
    std::vector<std::string> v;
    for (; p != nullptr; p = p->pNext) {
        v.emplace_back(p->szPath);
    }
    return v;
}

inline void WriteMap(const std::string &spaces)
{
    WriteFile("/tmp/space/space_mapping.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<spaces>\n" + spaces + "</spaces>\n");
}

// A map space of one array.
inline std::string MapArraySpace(const std::string &md, const std::string &reference, const std::string &level = "raid5")
{
    return "<space path=\"/dev/" + md + "\" reference=\"" + reference + "\" ><device><raid path=\"/dev/" + md +
           "\" uuid=\"u-" + md + "\" level=\"" + level + "\" version=\"1.2\"></raid></device><reference>" +
           (reference.rfind("/volume", 0) == 0 ? "<volume path=\"" + reference + "\" dev_path=\"/dev/" + md + "\"/>" : "") +
           "</reference></space>\n";
}

// A building file of this process (a live builder).
inline void WriteBuildingFile(int n, const std::string &content)
{
    WriteFile("/tmp/space/space_building_" + std::to_string(getpid()) + "_" + std::to_string(n),
              "pid=" + std::to_string(getpid()) + "\n" + content);
}

}  // namespace orvatest

#endif
