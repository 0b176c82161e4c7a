#include <stdio.h>
#include <string.h>

#include <string>

#include <libxml/entities.h>
#include <libxml/xmlstring.h>

#include "orva/errcheck.h"
#include "orva/file.h"
#include "space_internal.h"

namespace {

// The map is built whole before the file is touched, so a value that cannot
// be written leaves the old map in place.
class MapText {
public:
    bool fOk = true;
    std::string text;

    // A line of its own, indented by the element's depth.
    void Open(int depth, const std::string &tag) { text.append(depth, '\t').append(tag).append("\n"); }
    void Close(int depth, const char *szName)
    {
        text.append(depth, '\t').append("</").append(szName).append(">\n");
    }
    // An attribute value XML can read back: special characters as entities,
    // tab and line breaks as character references (a parser would fold them
    // into blanks). Controls and bytes that are not UTF-8 cannot be carried.
    std::string Attr(const char *szValue)
    {
        for (const unsigned char *p = reinterpret_cast<const unsigned char *>(szValue); *p != 0; p++) {
            if (*p < 0x20 && *p != '\t' && *p != '\n' && *p != '\r') {
                return Fail(szValue);
            }
        }
        if (xmlCheckUTF8(reinterpret_cast<const xmlChar *>(szValue)) == 0) {
            return Fail(szValue);
        }
        xmlChar *pEncoded = xmlEncodeSpecialChars(nullptr, reinterpret_cast<const xmlChar *>(szValue));
        if (pEncoded == nullptr) {
            return Fail(szValue);
        }
        std::string out;
        for (const xmlChar *p = pEncoded; *p != 0; p++) {
            if (*p == '\t') {
                out += "&#9;";
            } else if (*p == '\n') {
                out += "&#10;";
            } else if (*p == '\r') {
                out += "&#13;";
            } else {
                out += static_cast<char>(*p);
            }
        }
        xmlFree(pEncoded);
        return out;
    }

private:
    std::string Fail(const char *szValue)
    {
        ORVA_LOG("Bad value for the space map: '%s'", szValue);
        fOk = false;
        return "";
    }
};

const char *LevelText(uint32_t level)
{
    switch (level) {
    case ORVA_RAID_LEVEL_LINEAR: return "linear";
    case ORVA_RAID_LEVEL_0: return "raid0";
    case ORVA_RAID_LEVEL_1: return "raid1";
    case ORVA_RAID_LEVEL_5: return "raid5";
    case ORVA_RAID_LEVEL_6: return "raid6";
    case ORVA_RAID_LEVEL_10: return "raid10";
    default: return "";
    }
}

void WriteRaid(MapText *pMap, int depth, const RAID_INFO &r)
{
    bool fSpare = false;
    for (const ORVARAIDDISK *d = r.pDisks; d != nullptr; d = d->pNext) {
        fSpare = fSpare || d->state == ORVA_RAID_DISK_SPARE;
    }
    std::string level = std::string(LevelText(r.level)) + (fSpare ? "+spare" : "");
    pMap->Open(depth, "<raid path=\"" + pMap->Attr(r.szPath) + "\" uuid=\"" + pMap->Attr(r.szUuid) + "\" level=\"" +
                          level + "\" version=\"" + std::to_string(r.majorVersion) + "." +
                          std::to_string(r.minorVersion) + "\">");
    pMap->Close(depth, "raid");
}

void WriteDevice(MapText *pMap, const ORVASPACEINFO &s)
{
    pMap->Open(2, "<device>");
    if (s.pVgInfo != nullptr) {
        const ORVAVGINFO &vg = *s.pVgInfo;
        pMap->Open(3, "<lvm path=\"" + pMap->Attr(vg.szPath) + "\" uuid=\"" + pMap->Attr(vg.szUUID) +
                          "\" designed_pv_counts=\"" + std::to_string(vg.designedPVCount) + "\" status=\"" +
                          (vg.fNormal ? "normal" : "crashed") + "\" total_size=\"" +
                          std::to_string(vg.ullTotalSize) + "\" free_size=\"" + std::to_string(vg.ullFreeSize) +
                          "\" pe_size=\"" + std::to_string(vg.ullExtentSize) + "\">");
        pMap->Open(4, "<raids>");
        for (const ORVARAIDLIST *p = s.pRaidList; p != nullptr; p = p->pNext) {
            if (p->pInfo != nullptr) {
                WriteRaid(pMap, 5, *p->pInfo);
            }
        }
        pMap->Close(4, "raids");
        pMap->Close(3, "lvm");
    } else if (s.pRaidList != nullptr && s.pRaidList->pInfo != nullptr) {
        WriteRaid(pMap, 3, *s.pRaidList->pInfo);
    }
    pMap->Close(2, "device");
}

void WriteItem(MapText *pMap, int depth, const char *szTag, const char *szPath, const char *szDevPath)
{
    pMap->Open(depth, std::string("<") + szTag + " path=\"" + pMap->Attr(szPath) + "\" dev_path=\"" +
                          pMap->Attr(szDevPath) + "\">");
    pMap->Close(depth, szTag);
}

void WriteLvList(MapText *pMap, const ORVAVGINFO *pVg, uint32_t kind)
{
    const char *szList = kind == ORVA_SPACE_TYPE_VOLUME ? "volumes" : "iscsitrgs";
    pMap->Open(3, std::string("<") + szList + ">");
    for (const ORVALVINFO *lv = pVg != nullptr ? pVg->pLVList : nullptr; lv != nullptr; lv = lv->pNext) {
        if (lv->referenceType == kind) {
            WriteItem(pMap, 4, kind == ORVA_SPACE_TYPE_VOLUME ? "volume" : "iscsitrg", lv->szReference, lv->szPath);
        }
    }
    pMap->Close(3, szList);
}

void WriteReference(MapText *pMap, const ORVASPACEINFO &s)
{
    pMap->Open(2, "<reference>");
    switch (s.spaceType) {
    case ORVA_SPACE_TYPE_VOLUME:
    case ORVA_SPACE_TYPE_ISCSI: {
        const bool fVolume = s.spaceType == ORVA_SPACE_TYPE_VOLUME;
        if (s.pVgInfo == nullptr) {
            WriteItem(pMap, 3, fVolume ? "volume" : "iscsitrg", s.szReference, s.szPath);
        } else {
            WriteLvList(pMap, s.pVgInfo, s.spaceType);
        }
        break;
    }
    case ORVA_SPACE_TYPE_POOL:
        WriteLvList(pMap, s.pVgInfo, ORVA_SPACE_TYPE_VOLUME);
        WriteLvList(pMap, s.pVgInfo, ORVA_SPACE_TYPE_ISCSI);
        break;
    case ORVA_SPACE_TYPE_CACHE:
    case ORVA_SPACE_TYPE_UNUSED:
        break;
    default:
        ORVA_LOG("unknown space type: %d", static_cast<int>(s.spaceType));
        ORVA_LOG("unknown space type: %d", static_cast<int>(s.spaceType));
        break;
    }
    pMap->Close(2, "reference");
}

// A reference that the reader would take for another space type would turn
// the space into something else at the next enumeration.
bool ReferenceFitsType(const ORVASPACEINFO &s)
{
    const char *szRef = s.szReference;
    uint32_t readType = ORVA_SPACE_TYPE_ISCSI;
    if (strncmp(szRef, "/volume", 7) == 0) {
        readType = ORVA_SPACE_TYPE_VOLUME;
    } else if (strcmp(szRef, "@storage_pool") == 0) {
        readType = ORVA_SPACE_TYPE_POOL;
    } else if (strcmp(szRef, "@unused") == 0) {
        readType = ORVA_SPACE_TYPE_UNUSED;
    } else if (strncmp(szRef, "@ssd_cache", 10) == 0) {
        readType = ORVA_SPACE_TYPE_CACHE;
    }
    switch (s.spaceType) {
    case ORVA_SPACE_TYPE_VOLUME:
    case ORVA_SPACE_TYPE_ISCSI:
    case ORVA_SPACE_TYPE_POOL:
    case ORVA_SPACE_TYPE_CACHE:
    case ORVA_SPACE_TYPE_UNUSED:
        return readType == s.spaceType;
    default:
        return true;
    }
}

}  // namespace

extern "C" int ORVASpaceMapFileWrite(const ORVASPACEINFO *pList)
{
    if (ORVASpaceTmpFolderCreate() != 0) {
        ORVA_LOG("Failed to create '/tmp/space'");
        return -1;
    }
    MapText map;
    map.text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    map.Open(0, "<spaces>");
    for (const ORVASPACEINFO *s = pList; s != nullptr && map.fOk; s = s->pNext) {
        if (!ReferenceFitsType(*s)) {
            ORVA_LOG("Reference '%s' does not fit space type %d", s->szReference, static_cast<int>(s->spaceType));
            return -1;
        }
        map.Open(1, "<space path=\"" + map.Attr(s->szPath) + "\" reference=\"" + map.Attr(s->szReference) + "\" >");
        WriteDevice(&map, *s);
        WriteReference(&map, *s);
        map.Close(1, "space");
    }
    map.Close(0, "spaces");
    if (!map.fOk) {
        return -1;
    }
    OLIBFILEREWRITE rw;
    if (OLIBCFileRewriteBegin(&rw, ORVA_SPACE_MAP_FILE, nullptr) != 0) {
        ORVA_LOG("Failed to fopen '/tmp/space/space_mapping.xml.tmp', errno=%m");
        return -1;
    }
    if (fwrite(map.text.data(), 1, map.text.size(), rw.fpOut) != map.text.size()) {
        ORVA_LOG("Failed to fopen '/tmp/space/space_mapping.xml.tmp', errno=%m");
        OLIBCFileRewriteAbort(&rw);
        return -1;
    }
    if (OLIBCFileRewriteCommit(&rw) != 0) {
        ORVA_LOG("Failed to rename /tmp/space/space_mapping.xml.tmp to /tmp/space/space_mapping.xml, errno=%m");
        return -1;
    }
    return 0;
}
