#ifndef ORVA_GROUP_LOOKUP_INTERNAL_H
#define ORVA_GROUP_LOOKUP_INTERNAL_H

#include <grp.h>
#include <stdlib.h>
#include <sys/types.h>

#include "group_internal.h"
#include "orva/group_lookup.h"

/* lock_pw and lock_gr shared, non-blocking, 5 seconds: 0, or -1 (0x0400). */
int GroupILockRead(void);
/* Releases both: 0, or -1 (0x0500). */
int GroupIUnlockRead(void);

/* 1 when a local group of that name and gid is left out of the lists. */
int GroupIIsHidden(const char *szName, uint32_t gid, uint32_t kind);

/* A name-service group entry and the buffer it points into. */
struct GroupINssEntry {
    struct group gr;
    char *pBuf = nullptr;
    size_t cbBuf = 0;
    GroupINssEntry() = default;
    GroupINssEntry(const GroupINssEntry &) = delete;
    GroupINssEntry &operator=(const GroupINssEntry &) = delete;
    ~GroupINssEntry() { free(pBuf); }
};
/* getgrnam_r (szName given) or getgrgid_r, the buffer doubling from 64 KiB
 * while it is too short, up to 256 MiB: 0, or -1 (0x1800 no entry, 0x2A00
 * the service failed, 0x0200). */
int GroupINssGet(const char *szName, uint32_t gid, GroupINssEntry *pEntry);

/* The groups of a user as the C library lists them into a new *ppGids
 * (freed with free) of *pcGids entries: 0, or -1 (0x1D00, 0x2A00, 0x0100;
 * the name-service failure logged at the priority given). */
int GroupIUserGids(const char *szName, gid_t **ppGids, int *pcGids, int priority, const char *szSrc, int line);

#endif
