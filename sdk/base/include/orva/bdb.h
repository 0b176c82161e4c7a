/* Btree database wrappers and the database caches (Berkeley DB through its
 * 1.85 interface, btree only).
 *
 * Every value is stored scrambled (an obfuscation, not encryption) and read
 * back in clear; keys are stored as given. Reserved keys begin with "#".
 *
 * Cache files: root owns what root creates. OLIBCBdbOpen gives a cache mode
 * 0644 (readable by the services that run unprivileged, writable by root
 * only); caches that hold password hashes are opened with OLIBCBdbOpenMode and
 * 0600. A file the open creates gets exactly that mode, whatever the umask;
 * an existing file opened as root only loses the bits outside it (a 0600
 * cache opened with 0644 stays 0600, a 0666 one becomes 0644), never gains.
 * As root, a path that is a symbolic link, or that is not a regular,
 * singly-linked, root-owned file (checked on the open descriptor against the
 * path), is refused like a non-database: removed (the link, not its target),
 * 0xB100. Every cache is made with 4096-byte pages: a nearly empty one is
 * exactly 8192 bytes.
 *
 * The engine's 1.85 layer ignores O_EXCL and O_NOFOLLOW: a file that must
 * not exist beforehand is made in a private directory, not by those flags.
 *
 * Each cache must always be opened with the same duplicates setting: the
 * engine refuses a file of the other setting, and such a file is kept (a
 * valid database is never removed); only a file that is not a database at
 * all is removed (0xB100) so that its owner rebuilds it. */
#ifndef ORVA_BDB_H
#define ORVA_BDB_H

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#include <db_185.h>

#include "orva/list.h"


#ifdef __cplusplus
extern "C" {
#endif

/* Cursor directions of OLIBCBdbCursorGet. */
#define OLIB_BDB_CURSOR_KEY   1  /* at the smallest key not below the one given */
#define OLIB_BDB_CURSOR_FIRST 2
#define OLIB_BDB_CURSOR_LAST  3
#define OLIB_BDB_CURSOR_NEXT  4  /* a fresh handle's direction */
#define OLIB_BDB_CURSOR_PREV  5

/* Creation modes of cache files. */
#define OLIB_BDB_MODE        0644
#define OLIB_BDB_MODE_SECRET 0600

/* One open btree file; freed by OLIBCBdbClose. */
typedef struct {
    DB *db;
    int32_t cursorType;
} OLIBBDB;

/* Opens (flags O_RDWR, or O_RDWR | O_CREAT) a btree file, allowing duplicate
 * keys when fDup is 1. NULL on failure: 0x0D00, 0x0200, 0x0300 (EACCES),
 * 0x0700 (ENOENT), 0x2900 (ENOSPC), 0xB100 (not a database: removed),
 * 0x0900 (anything else, a file of the other duplicates setting included). */
OLIBBDB *OLIBCBdbOpen(const char *szPath, int flags, int fDup);
/* The same with the cache's mode (OLIB_BDB_MODE or OLIB_BDB_MODE_SECRET). */
OLIBBDB *OLIBCBdbOpenMode(const char *szPath, int flags, int fDup, mode_t mode);
/* Closes and frees the handle (in every case). 0; -1 when the close failed,
 * for the database may then have lost writes (0x6C00 EIO, 0xA700 EINTR,
 * 0x2900 ENOSPC, 0x8400 EROFS, 0x0B00 other); -1 with 0x0D00 for NULL. */
int OLIBCBdbClose(OLIBBDB *pDb);

/* Readers fill caller-owned growable buffers: *ppBuf (may be NULL) is grown
 * to need with OLIBCCheckAndRealloc, *pcbBuf then holds the data's length.
 * Free them with OLIBCBdbFree, also after a failure. */

/* The first record of the key: 0; -1 (0x2000 absent, 0x6C00, 0xA700, 0xB200). */
int OLIBCBdbGet(OLIBBDB *pDb, const void *pKey, size_t cbKey, void **ppValue, size_t *pcbValue);
/* Stores the value (at least one byte) under the key: replaces the record in
 * a file without duplicates, adds one in a file with them; a reserved key is
 * held once either way. 0; -1 (0x0D00, 0x0200, 0x6C00, 0xA700, 0x2900, 0xB300). */
int OLIBCBdbSet(OLIBBDB *pDb, const void *pKey, size_t cbKey, const void *pValue, size_t cbValue);
/* Deletes every record of the key: 0; -1 (0x2000 absent, 0x6C00, 0xA700,
 * 0x2900, 0xB400). */
int OLIBCBdbDelete(OLIBBDB *pDb, const void *pKey, size_t cbKey);
/* Deletes one record of the key: the first whose value (in clear) is the one
 * given; the key's other records stay. Moves the engine's cursor. 0; -1
 * (0x2000 no such record, 0x6C00, 0xA700, 0x2900, 0xB200, 0xB400). */
int OLIBCBdbDeleteOne(OLIBBDB *pDb, const void *pKey, size_t cbKey, const void *pValue, size_t cbValue);
/* Direction of the next cursor read (1 to 5): 0, or -1 with 0x0D00. */
int OLIBCBdbCursorSetType(OLIBBDB *pDb, int type);
/* Reads the record in the handle's direction into the two buffers (with
 * direction 1 the key buffer holds the key to position at). With fSkip 1,
 * keys beginning with "#" are passed over: after first or last the direction
 * becomes next or previous, at a given key it becomes next. The direction is
 * otherwise kept: set next or previous after a first or last read. 0; -1
 * (0xB500 after the last record, 0x6C00, 0xA700, 0xB200). */
int OLIBCBdbCursorGet(OLIBBDB *pDb, int fSkip, void **ppKey, size_t *pcbKey, void **ppValue, size_t *pcbValue);
void OLIBCBdbFree(void *pBuf);

/* The reserved records. Numbers are stored as 32-bit big-endian values. */
int OLIBCBdbConfSyncTimeSet(OLIBBDB *pDb, int32_t time);
/* *ppValue must be NULL: it receives a new 4-byte buffer holding the stored
 * big-endian value (free it with OLIBCBdbFree). 0 or -1 (0x0A00 not 4 bytes). */
int OLIBCBdbConfSyncTimeGet(OLIBBDB *pDb, void **ppValue);
/* 1 when the stored sync time differs from time, 0 when equal, -1 when none
 * can be read. */
int OLIBCBdbIsNeedToRebuild(OLIBBDB *pDb, int32_t time);
int OLIBCBdbDeprecatedSet(OLIBBDB *pDb, int32_t number);
/* The stored number, or -1 when absent or unreadable. */
int OLIBCBdbDeprecatedGet(OLIBBDB *pDb);
/* A source file's modification time at its last synchronisation (paths of
 * at most 239 characters). */
int OLIBCBdbFileSyncTimeSet(OLIBBDB *pDb, const char *szFileName);
int OLIBCBdbFileSyncTimeGet(OLIBBDB *pDb, const char *szFileName, time_t *ptimeSync);
/* 1 when the file's modification time differs from its stored sync time by
 * more than tolerance seconds, or none is stored; 0 when not; -1 (0x0D00). */
int OLIBCBdbFileIsChanged(OLIBBDB *pDb, const char *szFileName, int tolerance);

/* Any 32-bit number of a reserved key ("#CURRENT_UID", "#ORVA@EXPIRE@TIME",
 * ...), stored as 4 big-endian bytes like the sync times. Set: 0 or -1 (the
 * errors of OLIBCBdbSet). Get: 0, or -1 (0x0D00, 0x0A00 when the value is not
 * 4 bytes long, the errors of OLIBCBdbGet: 0x2000 when absent). */
int OLIBCBdbNumberSet(OLIBBDB *pDb, const void *pKey, size_t cbKey, int32_t number);
int OLIBCBdbNumberGet(OLIBBDB *pDb, const void *pKey, size_t cbKey, int32_t *pNumber);

/* Name keys of the caches: the UTF-8 upper-cased name with its NUL, at most
 * this many bytes (491 bytes of text). */
#define OLIB_BDB_KEY_NAME_SIZE 492

/* String lists as records: under "#" and the upper-cased name (Set1 and Get1
 * with fReserved 0: the upper-cased name alone), the packed form of the whole
 * block. The key is sized to the upper-cased name, which may be longer than
 * the name; one of more than 491 bytes is refused (0x0100).
 * Set: 0 or -1. Get: a new list (free it with OLIBCSzListFree), or NULL when
 * absent, unreadable or not a valid packed list. */
int OLIBCListDBSet(OLIBBDB *pDb, const char *szName, const OLIBSZLIST *pslList);
int OLIBCListDBSet1(OLIBBDB *pDb, const char *szName, const OLIBSZLIST *pslList, int fReserved);
OLIBSZLIST *OLIBCListDBGet(OLIBBDB *pDb, const char *szName);
OLIBSZLIST *OLIBCListDBGet1(OLIBBDB *pDb, const char *szName, int fReserved);

/* Record parts. Set: 0, or -1 with 0x0D00. Copyout: makes *ppData hold the
 * part (growable buffer; unscrambled with fDecode). Encode: scrambles the part
 * into *ppData, capacity *pcbData (replaced by the length written); the
 * machine is its own inverse. */
int OLIBCBdbDbtSet(DBT *pDbt, const void *pData, size_t cbData);
int OLIBCBdbDbtCopyout(const DBT *pDbt, void **ppData, size_t *pcbData, int fDecode);
int OLIBCBdbDbtEncode(const DBT *pDbt, void **ppData, size_t *pcbData);

/* Writes the handle's cached changes to the file, so that another handle
 * opened on it meanwhile (a nested look-up) sees them. 0, or -1 (0x0D00,
 * 0x6C00, 0xA700, 0x2900, 0x8400, 0x0B00). */
int OLIBCBdbSync(OLIBBDB *pDb);

#ifdef __cplusplus
}
#endif

#endif
