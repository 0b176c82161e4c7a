// The version-1 operations on an open pool-metadata area. Slots are read and
// written at their own offsets, so no operation depends on where an earlier
// one left the descriptor.
#include <endian.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <functional>

#include "orva/errcheck.h"
#include "space_internal.h"

namespace orva::space {
namespace {

constexpr size_t kText = ORVA_POOL_META_TEXT_SIZE;

struct Slot {
    off_t off;
    // One byte more than stored: a text without terminator ends at the
    // slot's last byte and never runs into the next field.
    char szKey[kText + 1];
    char szValue[kText + 1];
};

bool FieldRead(const ORVAPOOLMETA *pMeta, off_t off, char *szText)
{
    ssize_t cb = pread(pMeta->fd, szText, kText, off);
    if (cb != static_cast<ssize_t>(kText)) {
        ORVA_LOG("Failed to orva-block string: ret = %d(total should be %d), errno=%m", static_cast<int>(cb),
                 static_cast<int>(kText));
        ORVA_LOG("failed to read meta from %s ", pMeta->szPath);
        return false;
    }
    szText[kText] = '\0';
    return true;
}

bool SlotRead(const ORVAPOOLMETA *pMeta, off_t off, Slot *pSlot)
{
    pSlot->off = off;
    return FieldRead(pMeta, off, pSlot->szKey) && FieldRead(pMeta, off + static_cast<off_t>(kText), pSlot->szValue);
}

bool IsFree(const Slot &slot) { return strcmp(slot.szKey, ORVA_POOL_META_DELETED) == 0; }

// Walks the live slots until `count` were seen; fn returns true to stop.
// 1 stopped by fn, 0 walked to the end (*pEnd: the offset after the last
// slot read, *pFree: the first free slot or -1), -1 on a failed read.
int Walk(const ORVAPOOLMETA *pMeta, const std::function<bool(const Slot &)> &fn, off_t *pEnd = nullptr,
         off_t *pFree = nullptr)
{
    Slot slot;
    off_t off = kPoolMetaSlots;
    if (pFree != nullptr) {
        *pFree = -1;
    }
    for (uint32_t live = 0; live < pMeta->count; off += kPoolMetaSlotSize) {
        if (!SlotRead(pMeta, off, &slot)) {
            return -1;
        }
        if (IsFree(slot)) {
            if (pFree != nullptr && *pFree < 0) {
                *pFree = off;
            }
            continue;
        }
        live++;
        if (fn(slot)) {
            return 1;
        }
    }
    if (pEnd != nullptr) {
        *pEnd = off;
    }
    return 0;
}

// A text as a whole stored field (NUL-padded); false when it does not fit.
bool FieldMake(const char *szText, char *pField)
{
    size_t cch = strlen(szText);
    if (cch >= kText) {
        return false;
    }
    memset(pField, 0, kText);
    memcpy(pField, szText, cch);
    return true;
}

bool FieldWrite(const ORVAPOOLMETA *pMeta, off_t off, const char *pField)
{
    return pwrite(pMeta->fd, pField, kText, off) == static_cast<ssize_t>(kText);
}

int HeaderRewrite(ORVAPOOLMETA *pMeta)
{
    if (lseek(pMeta->fd, 0, SEEK_SET) != 0 || ORVASpacePoolMetaHeaderSet(pMeta) != 0) {
        ORVA_LOG("failed to set meta header");
        return -1;
    }
    return 0;
}

bool Usable(const ORVAPOOLMETA *pMeta) { return pMeta != nullptr && pMeta->fd >= 0; }

int Add(ORVAPOOLMETA *pMeta, const char *szKey, const char *szValue)
{
    char rgKey[kText], rgValue[kText];
    if (!Usable(pMeta) || szKey == nullptr || szValue == nullptr) {
        ORVA_LOG("Bad parameters");
        return -1;
    }
    // The free-slot marker as a key would hide the record it adds.
    if (!FieldMake(szKey, rgKey) || !FieldMake(szValue, rgValue) || szKey[0] == '\0' ||
        strcmp(szKey, ORVA_POOL_META_DELETED) == 0) {
        ORVA_LOG("Bad parameters");
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    // Every live slot is read before anything is written: a key standing
    // after a free slot still counts as existing.
    bool fExists = false;
    off_t offEnd = 0, offFree = -1;
    int r = Walk(pMeta, [&](const Slot &slot) {
        fExists = strcmp(slot.szKey, szKey) == 0;
        return fExists;
    }, &offEnd, &offFree);
    if (r < 0) {
        return -1;
    }
    if (fExists) {
        ORVA_ERR_SET(ORVA_ERR_POOL_META_EXISTS);
        return -1;
    }
    off_t off = offFree >= 0 ? offFree : offEnd;
    if (!FieldWrite(pMeta, off, rgKey) || !FieldWrite(pMeta, off + static_cast<off_t>(kText), rgValue)) {
        ORVA_LOG("failed to write meta (%s,%s)", szKey, szValue);
        return -1;
    }
    pMeta->count++;
    return HeaderRewrite(pMeta);
}

// Looks one field up by the other: 1 found (copied), 0 not, -1 error.
int Lookup(ORVAPOOLMETA *pMeta, const char *szWanted, bool fByKey, char *szOut, int cbOut)
{
    if (!Usable(pMeta) || szWanted == nullptr || szOut == nullptr || cbOut <= 0) {
        ORVA_LOG("Bad parameters");
        if (fByKey) {
            ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        }
        return -1;
    }
    return Walk(pMeta, [&](const Slot &slot) {
        if (strcmp(fByKey ? slot.szKey : slot.szValue, szWanted) != 0) {
            return false;
        }
        snprintf(szOut, static_cast<size_t>(cbOut), "%s", fByKey ? slot.szValue : slot.szKey);
        return true;
    });
}

int ValueGet(ORVAPOOLMETA *pMeta, const char *szKey, char *szOut, int cbOut)
{
    return Lookup(pMeta, szKey, true, szOut, cbOut);
}

int KeyGet(ORVAPOOLMETA *pMeta, const char *szValue, char *szOut, int cbOut)
{
    return Lookup(pMeta, szValue, false, szOut, cbOut);
}

// The offset of the key's live slot: 1 with *pOff, 0 not found, -1 error.
int Find(ORVAPOOLMETA *pMeta, const char *szKey, off_t *pOff)
{
    return Walk(pMeta, [&](const Slot &slot) {
        if (strcmp(slot.szKey, szKey) != 0) {
            return false;
        }
        *pOff = slot.off;
        return true;
    });
}

int ValueSet(ORVAPOOLMETA *pMeta, const char *szKey, const char *szValue)
{
    char rgValue[kText];
    if (!Usable(pMeta) || szKey == nullptr || szValue == nullptr) {
        ORVA_LOG("Bad parameters");
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    if (!FieldMake(szValue, rgValue)) {
        ORVA_LOG("Bad parameters");
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    off_t off = 0;
    int r = Find(pMeta, szKey, &off);
    if (r <= 0) {
        return r;
    }
    if (!FieldWrite(pMeta, off + static_cast<off_t>(kText), rgValue)) {
        ORVA_LOG("failed to write meta (%s,%s)", szKey, szValue);
        return -1;
    }
    return 1;
}

int Delete(ORVAPOOLMETA *pMeta, const char *szKey)
{
    char rgKey[kText];
    if (!Usable(pMeta) || szKey == nullptr) {
        ORVA_LOG("Bad parameters");
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    off_t off = 0;
    int r = Find(pMeta, szKey, &off);
    if (r <= 0) {
        return r;
    }
    FieldMake(ORVA_POOL_META_DELETED, rgKey);
    if (!FieldWrite(pMeta, off, rgKey)) {
        ORVA_LOG("failed to delete meta (%s)", szKey);
        return -1;
    }
    pMeta->count--;
    return HeaderRewrite(pMeta) == 0 ? 1 : -1;
}

int Enum(ORVAPOOLMETA *pMeta, OLIBSZHASH **ppshHash)
{
    if (!Usable(pMeta) || ppshHash == nullptr || *ppshHash == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        ORVA_LOG("Bad parameters");
        return -1;
    }
    bool fFailed = false;
    int r = Walk(pMeta, [&](const Slot &slot) {
        fFailed = OLIBCSzHashSetValue(ppshHash, slot.szKey, slot.szValue) < 0;
        return fFailed;
    });
    return r < 0 || fFailed ? -1 : 0;
}

}  // namespace

const ORVAPOOLMETAOPS g_PoolMetaOpsV1 = {Add, ValueGet, KeyGet, ValueSet, Delete, Enum};

}  // namespace orva::space
