/*
 * Turns a list of space records into the XML text of the space map. MapDocument walks the list and
 * writes for each space a device part (volume group and arrays) and a reference part (what the
 * space carries), all appended to one MapText. A value that cannot be written clears fOk instead
 * of stopping the writers at once; MapDocument tests the flag before each further space and again
 * at the end. The caller's text is set only when the whole document is good.
 */
#include <stdio.h>
#include <string.h>

#include <string>

#include <libxml/entities.h>
#include <libxml/xmlstring.h>

#include "orva/conf.h"
#include "orva/disk.h"
#include "orva/errcheck.h"
#include "orva/model.h"
#include "orva/smart.h"
#include "space_internal.h"

namespace {

// The map is built whole before the file is touched, so a value that cannot
// be written leaves the old map in place.
class MapText {
public:
    // Goes false at the first bad value and is not set back, so one test at the end covers all
    // attributes.
    bool fOk = true;
    bool fDisks = false;  // history copies name the members' disks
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
        // Read as unsigned because, as signed chars, UTF-8 bytes from 0x80 up would be negative
        // and be taken for controls.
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
        // This has to follow the entity encoding: done before it, the ampersand of "&#9;" would
        // itself be encoded. The text a<b, a tab and c comes out as a&lt;b&#9;c.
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
        // The empty text lets the caller finish the line it is building; the cleared flag is what
        // discards the document.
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
    // An unknown level is written as an empty text and does not fail the document.
    default: return "";
    }
}

// Length of the valid UTF-8 sequence at p (1 to 4), or 0 for a byte that
// begins none.
size_t Utf8Length(const unsigned char *p)
{
    size_t n = 0;
    // The smallest code point that needs n bytes; a smaller result is an overlong form. The bytes
    // C0 AF, for example, decode to 0x2F, which is below 0x80, so they are refused.
    unsigned min = 0;
    if (p[0] < 0x80) {
        return 1;
    } else if ((p[0] & 0xE0) == 0xC0) {
        n = 2, min = 0x80;
    } else if ((p[0] & 0xF0) == 0xE0) {
        n = 3, min = 0x800;
    } else if ((p[0] & 0xF8) == 0xF0) {
        n = 4, min = 0x10000;
    } else {
        return 0;
    }
    // The shifted mask keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three,
    // 0x07 for four. C3 A9 gives 3, then 3 << 6 | 0x29 = 0xE9.
    unsigned cp = p[0] & (0x7F >> n);
    for (size_t i = 1; i < n; i++) {
        // The terminating zero fails this test too, so a sequence cut short by the end of the text
        // is not read past it.
        if ((p[i] & 0xC0) != 0x80) {
            return 0;
        }
        cp = cp << 6 | (p[i] & 0x3F);
    }
    // Surrogates and values above 0x10FFFF are not characters, even when their bytes are well
    // formed.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return 0;
    }
    return n;
}

// Firmware texts of a disk may hold anything: what XML cannot carry becomes
// "?" byte by byte.
std::string Printable(const char *szText)
{
    std::string out;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(szText);
    while (*p != 0) {
        size_t n = Utf8Length(p);
        if (n == 0 || (*p < 0x20 && *p != '\t' && *p != '\n' && *p != '\r')) {
            // Only one byte is skipped, so a good character right after a bad lead byte is kept:
            // C3 41 becomes "?A".
            out += '?';
            p++;
        } else {
            out.append(reinterpret_cast<const char *>(p), n);
            p += n;
        }
    }
    return out;
}

const char *StateWord(uint32_t state)
{
    // Only single values have a word; a combination such as 9 gives the empty text.
    switch (state) {
    case 1: return "normal";
    case 2: return "failed";
    case 4: return "crashed";
    case 8: return "rebuilding";
    case 16: return "spare";
    default: return "";
    }
}

void WriteDisks(MapText *pMap, int depth, const RAID_INFO &r)
{
    pMap->Open(depth, "<disks>");
    for (const ORVARAIDDISK *d = r.pDisks; d != nullptr; d = d->pNext) {
        ORVADISKINFO *pInfo = nullptr;
        // A disk without info is left out of the list, and the document stays good.
        if (ORVADiskInfoGet(d->szDevPath, &pInfo) != 1 || pInfo == nullptr) {
            ORVA_LOG("failed to get disk info: [%s]", d->szDevPath);
            continue;
        }
        char szFirm[16] = "", szSerial[64] = "";
        if (SmartFirmAndSerialRead(pInfo->szDevPath, szFirm, sizeof(szFirm), szSerial, sizeof(szSerial)) != 0) {
            ORVA_LOG("SmartFirmAndSerialRead failed");
            // Emptied so that nothing a failed read left behind gets into the map.
            szSerial[0] = '\0';
        }
        int version = 0;
        // Any result other than 1 is written as version 0.
        if (ORVAPartitionCheckLayout(pInfo->szDevPath, OLIBCINFOSupportRaid(), &version) != 1) {
            version = 0;
        }
        // Model and serial pass through Printable first, so odd firmware bytes become "?". The
        // device path goes straight to Attr and can therefore fail the whole document.
        pMap->Open(depth + 1, std::string("<disk status=\"") + StateWord(d->state) + "\" dev_path=\"" +
                                  pMap->Attr(d->szDevPath) + "\" model=\"" + pMap->Attr(Printable(pInfo->szModel).c_str()) +
                                  "\" serial=\"" + pMap->Attr(Printable(szSerial).c_str()) + "\" partition_version=\"" +
                                  std::to_string(version) + "\" slot=\"" + std::to_string(d->slot) + "\">");
        pMap->Close(depth + 1, "disk");
        ORVADiskInfoFree(pInfo);
    }
    pMap->Close(depth, "disks");
}

void WriteRaid(MapText *pMap, int depth, const RAID_INFO &r)
{
    // One spare member is enough: a raid5 array that has one is written with the level
    // "raid5+spare".
    bool fSpare = false;
    for (const ORVARAIDDISK *d = r.pDisks; d != nullptr; d = d->pNext) {
        fSpare = fSpare || d->state == ORVA_RAID_DISK_SPARE;
    }
    std::string level = std::string(LevelText(r.level)) + (fSpare ? "+spare" : "");
    pMap->Open(depth, "<raid path=\"" + pMap->Attr(r.szPath) + "\" uuid=\"" + pMap->Attr(r.szUuid) + "\" level=\"" +
                          level + "\" version=\"" + std::to_string(r.majorVersion) + "." +
                          std::to_string(r.minorVersion) + "\">");
    if (pMap->fDisks) {
        WriteDisks(pMap, depth + 1, r);
    }
    pMap->Close(depth, "raid");
}

void WriteDevice(MapText *pMap, const ORVASPACEINFO &s)
{
    pMap->Open(2, "<device>");
    // With a volume group, all arrays that have info are nested inside the lvm element. Without
    // one, only the first array is written, and a space that has neither gets an empty device
    // element.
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
    // A null group still produces the opening and closing tags, so a pool always shows both of its
    // lists.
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
        // Without a volume group the space itself is the single item. With one, the group's
        // logical volumes of the same type are listed, which can be more than the one this record
        // stands for.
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
    // These types have nothing to list, so the reference element stays empty.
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
    // iSCSI is what remains when no other pattern fits. An iSCSI space with the reference
    // "/volume1" is therefore refused, and so is a volume whose reference does not begin with
    // "/volume".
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
        // An unknown type has no expected reference to compare with; WriteReference later logs it
        // and leaves its element empty.
        return true;
    }
}

}  // namespace

namespace orva::space {

bool MapDocument(const ORVASPACEINFO *pList, bool fDisks, std::string *pText)
{
    MapText map;
    map.fDisks = fDisks;
    map.text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    map.Open(0, "<spaces>");
    for (const ORVASPACEINFO *s = pList; s != nullptr && map.fOk; s = s->pNext) {
        // Tested before anything of the space is written; one misfit gives up the whole document,
        // not just this space.
        if (!ReferenceFitsType(*s)) {
            ORVA_LOG("Reference '%s' does not fit space type %d", s->szReference, static_cast<int>(s->spaceType));
            return false;
        }
        map.Open(1, "<space path=\"" + map.Attr(s->szPath) + "\" reference=\"" + map.Attr(s->szReference) + "\" >");
        WriteDevice(&map, *s);
        WriteReference(&map, *s);
        map.Close(1, "space");
    }
    map.Close(0, "spaces");
    // After a bad value the loop has ended early and the text may lack spaces, so it must not be
    // handed out.
    if (!map.fOk) {
        return false;
    }
    *pText = std::move(map.text);
    return true;
}

}  // namespace orva::space
