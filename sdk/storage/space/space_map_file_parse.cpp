/*
 * Reads the XML space map back into a list of records, one for each "space" element under the
 * "spaces" root. ORVASpaceMapFileParse opens and checks the document, then ReadSpace fills a
 * record from the attributes and after that from the child elements. The order inside a "space"
 * element matters, because later parts build on what earlier ones stored in the record. A faulty
 * nested element is logged and left out while the rest of the file is still read.
 */
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "orva/errcheck.h"
#include "orva/ownfile.h"
#include "space_internal.h"

using orva::space::CopyCut;

namespace {

// The node type is tested first, so the white space and comments between elements never match a
// tag name.
bool Is(const xmlNode *pNode, const char *szName)
{
    return pNode->type == XML_ELEMENT_NODE && xmlStrcmp(pNode->name, reinterpret_cast<const xmlChar *>(szName)) == 0;
}

// The whole text of an attribute ("" when empty).
class AttrValue {
public:
    // libxml2 allocates this string and the destructor frees it. Copying is deleted because two
    // owners would free it twice, and a pointer from c_str() is good only while the object lives.
    explicit AttrValue(const xmlAttr *pAttr) : m_p(xmlNodeListGetString(pAttr->doc, pAttr->children, 1)) {}
    ~AttrValue() { xmlFree(m_p); }
    AttrValue(const AttrValue &) = delete;
    AttrValue &operator=(const AttrValue &) = delete;
    // A null string is turned into "", so callers can hand the result straight to strcmp and
    // strtoull.
    const char *c_str() const { return m_p != nullptr ? reinterpret_cast<const char *>(m_p) : ""; }

private:
    xmlChar *m_p;
};

const char *Name(const xmlAttr *pAttr)
{
    return reinterpret_cast<const char *>(pAttr->name);
}

// Arrays keep the order of the file.
bool AppendArray(ORVASPACEINFO *pSpace, RAID_INFO *pArray)
{
    // calloc leaves pNext null, which ends the list once the node is linked in.
    auto *pNode = static_cast<ORVARAIDLIST *>(calloc(1, sizeof(ORVARAIDLIST)));
    if (pNode == nullptr) {
        // The array still belongs to the caller, which has to free it.
        return false;
    }
    pNode->pInfo = pArray;
    // Walks the links rather than the nodes, so an empty list needs no case of its own.
    ORVARAIDLIST **ppTail = &pSpace->pRaidList;
    while (*ppTail != nullptr) {
        ppTail = &(*ppTail)->pNext;
    }
    *ppTail = pNode;
    return true;
}

// Builds one array from a "raid" element and hands it to the space. An attribute with an unknown
// name discards the whole array; "version" is accepted and ignored.
void ReadRaid(const xmlNode *pNode, ORVASPACEINFO *pSpace)
{
    RAID_INFO *pArray = ORVARaidInfoAlloc();
    if (pArray == nullptr) {
        ORVA_LOG("Bad parameters");
        return;
    }
    for (const xmlAttr *a = pNode->properties; a != nullptr; a = a->next) {
        AttrValue v(a);
        if (strcmp(Name(a), "path") == 0) {
            CopyCut(pArray->szPath, sizeof(pArray->szPath), v.c_str());
        } else if (strcmp(Name(a), "level") == 0) {
            // Matched by prefix, first hit wins, so "raid10" has to stand before "raid1", which is
            // a prefix of it. For example "raid5+spare" gives ORVA_RAID_LEVEL_5 here and one spare
            // disk further down.
            const struct {
                const char *szPrefix;
                uint32_t level;
            } kLevels[] = {{"raid6", ORVA_RAID_LEVEL_6}, {"raid5", ORVA_RAID_LEVEL_5}, {"raid10", ORVA_RAID_LEVEL_10},
                           {"raid1", ORVA_RAID_LEVEL_1}, {"raid0", ORVA_RAID_LEVEL_0}, {"linear", ORVA_RAID_LEVEL_LINEAR}};
            pArray->level = 0;
            for (const auto &l : kLevels) {
                if (strncmp(v.c_str(), l.szPrefix, strlen(l.szPrefix)) == 0) {
                    pArray->level = l.level;
                    break;
                }
            }
            // An unknown level is only logged: the array stays in the list with level 0.
            if (pArray->level == 0) {
                ORVA_LOG("bad parameters: raid_level='%s'", v.c_str());
            }
            if (strstr(v.c_str(), "+spare") != nullptr) {
                pArray->spareDisks = 1;
            }
        } else if (strcmp(Name(a), "uuid") == 0) {
            CopyCut(pArray->szUuid, sizeof(pArray->szUuid), v.c_str());
        } else if (strcmp(Name(a), "version") != 0) {
            ORVA_LOG("Unknown attr: '%s'", Name(a));
            ORVARaidInfoFree(pArray);
            return;
        }
    }
    if (!AppendArray(pSpace, pArray)) {
        ORVA_LOG("Failed to push RAID: '%s'", pArray->szPath);
        ORVARaidInfoFree(pArray);
    }
}

// Reads a volume group, then the arrays nested in its "raids" element. An unknown attribute ends
// the reading early, which leaves the space's earlier group in place and the nested arrays unread.
void ReadLvm(const xmlNode *pNode, ORVASPACEINFO *pSpace)
{
    ORVAVGINFO *pVg = ORVALvmVgInfoAlloc();
    if (pVg == nullptr) {
        ORVA_LOG("Bad parameters");
        return;
    }
    for (const xmlAttr *a = pNode->properties; a != nullptr; a = a->next) {
        AttrValue v(a);
        const char *szName = Name(a);
        if (strcmp(szName, "path") == 0) {
            CopyCut(pVg->szPath, sizeof(pVg->szPath), v.c_str());
            // The name is the text after "/dev/": "/dev/vg1" gives "vg1". The length test keeps
            // szPath + 5 from running past the terminator. A bad path is logged, but the group is
            // kept without a name from it.
            if (strncmp(pVg->szPath, "/dev", 4) == 0 && strlen(pVg->szPath) >= 5) {
                CopyCut(pVg->szName, sizeof(pVg->szName), pVg->szPath + 5);
            } else {
                ORVA_LOG("Bad vg path: %s", v.c_str());
            }
        } else if (strcmp(szName, "designed_pv_counts") == 0) {
            pVg->designedPVCount = orva::space::ParseInt(v.c_str());
        } else if (strcmp(szName, "uuid") == 0) {
            CopyCut(pVg->szUUID, sizeof(pVg->szUUID), v.c_str());
        } else if (strcmp(szName, "status") == 0) {
            pVg->fNormal = strcmp(v.c_str(), "normal") == 0 ? 1 : 0;
        } else if (strcmp(szName, "total_size") == 0) {
            pVg->ullTotalSize = strtoull(v.c_str(), nullptr, 10);
        } else if (strcmp(szName, "free_size") == 0) {
            pVg->ullFreeSize = strtoull(v.c_str(), nullptr, 10);
        } else if (strcmp(szName, "pe_size") == 0) {
            pVg->ullExtentSize = strtoull(v.c_str(), nullptr, 10);
        } else {
            ORVA_LOG("Unknown attr: '%s'", szName);
            ORVALvmVgInfoFree(pVg);
            return;
        }
    }
    // The group is attached only after all its attributes were read. A further "lvm" element in
    // the same space replaces the group and takes the place of the volumes added to it.
    ORVALvmVgInfoFree(pSpace->pVgInfo);
    pSpace->pVgInfo = pVg;
    for (const xmlNode *c = pNode->children; c != nullptr; c = c->next) {
        if (!Is(c, "raids")) {
            continue;
        }
        for (const xmlNode *r = c->children; r != nullptr; r = r->next) {
            if (Is(r, "raid")) {
                ReadRaid(r, pSpace);
            }
        }
    }
    // The physical volumes are the paths of the arrays. The whole RAID list of the space is
    // walked, so arrays read before this element count as well.
    for (const ORVARAIDLIST *p = pSpace->pRaidList; p != nullptr; p = p->pNext) {
        if (p->pInfo != nullptr) {
            OLIBCSzListPush(&pVg->pslPVList, p->pInfo->szPath);
        }
    }
}

// Adds one logical volume to the group of a pool. Only the last part of the device path is used,
// and the other paths are rebuilt from the group: with group "/dev/vg1" and device path
// "/dev/vg1/volume_3", the name is "volume_3", the path "/dev/vg1/volume_3" and the mapper path
// "/dev/mapper/vg1-volume_3".
void AddLv(ORVASPACEINFO *pSpace, uint32_t kind, const char *szPath, const char *szDevPath)
{
    ORVAVGINFO *pVg = pSpace->pVgInfo;
    // The group comes from the "lvm" element under "device", so that part of the file has to be
    // read before the references.
    if (pVg == nullptr) {
        ORVA_LOG("<reference> SHOULD not be in front of <devices>");
        return;
    }
    const char *pSlash = strrchr(szDevPath, '/');
    if (pSlash == nullptr) {
        // No usable name: the volume is left out.
        ORVA_LOG("not lv path: %s", szDevPath);
        return;
    }
    ORVALVINFO *pLv = ORVALvmLvInfoAlloc();
    if (pLv == nullptr) {
        ORVA_LOG("Failed to alloc lv info");
        return;
    }
    pLv->referenceType = kind;
    CopyCut(pLv->szReference, sizeof(pLv->szReference), szPath);
    CopyCut(pLv->szName, sizeof(pLv->szName), pSlash + 1);
    CopyCut(pLv->szPath, sizeof(pLv->szPath), (std::string(pVg->szPath) + "/" + pLv->szName).c_str());
    CopyCut(pLv->szMapperPath, sizeof(pLv->szMapperPath),
            (std::string("/dev/mapper/") + pVg->szName + "-" + pLv->szName).c_str());
    ORVALvmLvListAppend(&pVg->pLVList, pLv);
}

// Reads one volume or iSCSI item. If the space itself is of that kind, the path becomes its
// reference; if the space is a pool, the item becomes a logical volume of it; otherwise it is
// logged and dropped. An unknown attribute also drops the item.
void ReadItem(const xmlNode *pNode, ORVASPACEINFO *pSpace, bool fVolume)
{
    // Both start empty, so a missing attribute counts as "". A pool item without "dev_path" is
    // then turned down by AddLv, which finds no slash in it.
    char szPath[257] = "";
    char szDevPath[128] = "";
    for (const xmlAttr *a = pNode->properties; a != nullptr; a = a->next) {
        AttrValue v(a);
        if (strcmp(Name(a), "path") == 0) {
            CopyCut(szPath, sizeof(szPath), v.c_str());
        } else if (strcmp(Name(a), "dev_path") == 0) {
            CopyCut(szDevPath, sizeof(szDevPath), v.c_str());
        } else {
            ORVA_LOG("Unknown attr: '%s'", Name(a));
            return;
        }
    }
    const uint32_t ownType = fVolume ? ORVA_SPACE_TYPE_VOLUME : ORVA_SPACE_TYPE_ISCSI;
    if (pSpace->spaceType == ownType) {
        CopyCut(pSpace->szReference, sizeof(pSpace->szReference), szPath);
    } else if (pSpace->spaceType == ORVA_SPACE_TYPE_POOL) {
        AddLv(pSpace, ownType, szPath, szDevPath);
    } else if (fVolume) {
        ORVA_LOG("can not distinguish which space it is referenced: %d", static_cast<int>(pSpace->spaceType));
    } else {
        ORVA_LOG("not iscsitrg tag");
    }
}

// Handles two forms. The plural elements wrap several items and leave the space type as the
// attribute set it, which suits a pool; a single item stands directly under "reference" and
// decides the type itself.
void ReadReference(const xmlNode *pNode, ORVASPACEINFO *pSpace)
{
    for (const xmlNode *c = pNode->children; c != nullptr; c = c->next) {
        if (Is(c, "volumes") || Is(c, "iscsitrgs")) {
            const bool fVolume = Is(c, "volumes");
            for (const xmlNode *i = c->children; i != nullptr; i = i->next) {
                if (Is(i, fVolume ? "volume" : "iscsitrg")) {
                    ReadItem(i, pSpace, fVolume);
                }
            }
        } else if (Is(c, "volume")) {
            // Set before the call, so that ReadItem finds the space to be of the item's own kind
            // and stores the path as its reference.
            pSpace->spaceType = ORVA_SPACE_TYPE_VOLUME;
            ReadItem(c, pSpace, true);
        } else if (Is(c, "iscsitrg")) {
            pSpace->spaceType = ORVA_SPACE_TYPE_ISCSI;
            ReadItem(c, pSpace, false);
        }
    }
}

// Derives the space type from the reference text. A text that fits none of the known forms counts
// as iSCSI, so a misspelt keyword ends up there too.
void SetReference(ORVASPACEINFO *pSpace, const char *szRef)
{
    if (strncmp(szRef, "/volume", 7) == 0) {
        pSpace->spaceType = ORVA_SPACE_TYPE_VOLUME;
    } else if (strcmp(szRef, "@storage_pool") == 0) {
        pSpace->spaceType = ORVA_SPACE_TYPE_POOL;
    } else if (strcmp(szRef, "@unused") == 0) {
        pSpace->spaceType = ORVA_SPACE_TYPE_UNUSED;
    } else if (strncmp(szRef, "@ssd_cache", 10) == 0) {
        // For example "@ssd_cache:abc" leaves "abc", while "@ssd_cache" and "@ssd_cache:" both
        // leave an empty reference.
        pSpace->spaceType = ORVA_SPACE_TYPE_CACHE;
        // The text after "@ssd_cache" and its separator; none without one.
        szRef = strlen(szRef) > 11 ? szRef + 11 : "";
    } else {
        pSpace->spaceType = ORVA_SPACE_TYPE_ISCSI;
    }
    CopyCut(pSpace->szReference, sizeof(pSpace->szReference), szRef);
    // Copies the path as it stands now, so the "path" attribute has to come before "reference" in
    // the file; otherwise the pool path misses it.
    memcpy(pSpace->szPoolPath, pSpace->szPath, sizeof(pSpace->szPoolPath));
}

// Unknown attributes are passed over here, unlike in the nested elements. The attributes run
// before the children because ReadReference needs the space type that the "reference" attribute
// sets.
void ReadSpace(const xmlNode *pNode, ORVASPACEINFO *pSpace)
{
    for (const xmlAttr *a = pNode->properties; a != nullptr; a = a->next) {
        AttrValue v(a);
        if (strcmp(Name(a), "path") == 0) {
            CopyCut(pSpace->szPath, sizeof(pSpace->szPath), v.c_str());
        } else if (strcmp(Name(a), "reference") == 0) {
            SetReference(pSpace, v.c_str());
        }
    }
    for (const xmlNode *c = pNode->children; c != nullptr; c = c->next) {
        if (Is(c, "device")) {
            for (const xmlNode *d = c->children; d != nullptr; d = d->next) {
                if (Is(d, "lvm")) {
                    ReadLvm(d, pSpace);
                } else if (Is(d, "raid")) {
                    ReadRaid(d, pSpace);
                }
            }
        } else if (Is(c, "reference")) {
            ReadReference(c, pSpace);
        }
    }
}

}  // namespace

// Returns the number of spaces in the list, or -1. The list pointer is written only when a
// document was read through, so a caller has to set it to null beforehand: a missing file returns
// 0 and leaves it alone.
extern "C" int ORVASpaceMapFileParse(const char *szFile, ORVASPACEINFO **ppList)
{
    if (szFile == nullptr || strstr(szFile, ".xml") == nullptr || ppList == nullptr) {
        ORVA_LOG("Bad parameters");
        return -1;
    }
    // The map lives under "/tmp": only root's own file is read, never
    // through a link, never waiting on a FIFO.
    const int fd = OLIBCFileOwnOpen(szFile, O_RDONLY | O_NONBLOCK, 0);
    // A map that does not exist yet means no spaces, not a failure. errno is tested right after
    // the open, before another call can change it.
    if (fd < 0 && errno == ENOENT) {
        return 0;
    }
    xmlDocPtr pDoc = fd >= 0 ? xmlReadFd(fd, szFile, nullptr, 0) : nullptr;
    if (fd >= 0) {
        // xmlReadFd does not close the descriptor, and the document is fully in memory by now.
        close(fd);
    }
    if (pDoc == nullptr) {
        ORVA_LOG("Failed to parse %s\n", szFile);
        xmlCleanupParser();
        return -1;
    }
    const xmlNode *pRoot = xmlDocGetRootElement(pDoc);
    if (pRoot == nullptr || !Is(pRoot, "spaces")) {
        if (pRoot == nullptr) {
            ORVA_LOG("Failed to get root node from %s\n", szFile);
        } else {
            ORVA_LOG("Bad root tag name %s\n", reinterpret_cast<const char *>(pRoot->name));
        }
        xmlFreeDoc(pDoc);
        xmlCleanupParser();
        return -1;
    }
    ORVASPACEINFO *pList = nullptr;
    int n = 0;
    for (const xmlNode *c = pRoot->children; c != nullptr; c = c->next) {
        if (!Is(c, "space")) {
            continue;
        }
        ORVASPACEINFO *pSpace = ORVASpaceInfoAlloc();
        if (pSpace == nullptr) {
            ORVA_LOG("Failed to alloc for space name='%s'", reinterpret_cast<const char *>(c->name));
            continue;
        }
        // ReadSpace reports no failure, so a space with unreadable parts still enters the list
        // with what could be read.
        ReadSpace(c, pSpace);
        if (ORVASpaceInfoPush(&pList, pSpace) != 0) {
            ORVASpaceInfoFree(pSpace);
            continue;
        }
        // Counted only after the push, so the result matches the length of the list.
        n++;
    }
    *ppList = pList;
    xmlFreeDoc(pDoc);
    xmlCleanupParser();
    return n;
}
