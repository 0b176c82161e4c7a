/* Shared folders: the record and the look-ups other subsystems call. */
#ifndef ORVA_SHARE_H
#define ORVA_SHARE_H

#include <stdint.h>

#include "orva/list.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A shared folder: one heap block, this header followed by the strings it
 * points to; freed with ORVAShareFree. */
typedef struct {
    char *szName;          /* share name; never empty */
    char *szComment;
    char *szPath;          /* absolute path of the folder */
    char *szInvalidUsers;  /* names and "@"groups denied any access, comma-separated */
    char *szWriteList;     /* names with read-write access */
    char *szReadList;      /* names with read-only access */
    int32_t fType;         /* everybody else: 1 read-only, 2 read-write, 4 no access */
    int32_t browseable;    /* 1 listed, 0 hidden */
    int32_t ftpDisable;    /* 1 listing, 2 modifying, 4 downloading disabled over FTP */
    uint32_t status;       /* status bits */
    uint32_t cbCapacity;   /* bytes allocated for the whole block */
    uint32_t cbLength;     /* bytes of the block in use */
    int32_t cbEncKey;      /* 16 or 32 */
} ORVASHARE;

/* Share-type mask bits of ORVAShareEnum (valid masks 1 to 0x307). */
#define ORVA_SHARE_TYPE_USB 0x2
#define ORVA_SHARE_TYPE_SATA 0x4

/* Frees a record or any block the share module handed out; NULL allowed. */
void ORVAShareFree(void *pBlock);

/* Looks a share up by name: 0 with a new record, non-zero on failure. */
int ORVAShareGet(const char *szName, ORVASHARE **ppShare);

/* Pushes the names of the shares matching the type mask onto the existing
 * list; their number, below 1 for none or failure. */
int ORVAShareEnum(OLIBSZLIST **ppslNames, int mask);

/* A share record from the share map "/usr/orva/etc/share_right.map" for a
 * key (an external disk's GUID and "|", and for a partition the text after
 * the last "-" of its mount point): 1 with a new record; 2 with a record
 * whose display name is no share now (0x1300); 0 when the map, the section
 * or its display name is missing (no record); -1 on failure. */
int ORVAShareMapGet(const char *szKey, ORVASHARE **ppShare);

#ifdef __cplusplus
}
#endif

#endif
