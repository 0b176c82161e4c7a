/* Indexing of shared folders: the file-index queue that tells the
 * file-indexing daemon what changed (one line per change in the folder's
 * "ORVA@file_index_queue", whole folders through its local socket), the
 * media indexer "/usr/orva/bin/orvaindex", and the index capability switches
 * of the factory settings. */
#ifndef ORVA_INDEX_H
#define ORVA_INDEX_H

#ifdef __cplusplus
extern "C" {
#endif

#define ORVA_ERR_INDEX_CREATE        0x2A00  /* the index database could not be made */
#define ORVA_ERR_INDEX_NO_VOLUME     0x8300  /* the path lies on no volume */
#define ORVA_ERR_INDEX_UNSUPPORTED   0xD100  /* `supportfileindex` is off */
#define ORVA_ERR_INDEX_NOT_INDEXED   0xD200  /* the share has no file index */

/* ---- The file-index queue ---------------------------------------------- */

#define ORVA_FINDEX_QUEUE_NAME   "ORVA@file_index_queue"
#define ORVA_FINDEX_DB_NAME      "ORVA@.fileindexdb"
#define ORVA_FINDEX_SOCKET       "/tmp/fileindexd.sck"
#define ORVA_FINDEX_SPACE_MIN    10485760ULL  /* bytes free for ordinary users */

/* Operation codes of ORVAFIndexAdd and the lines they queue (the path
 * relative to its share). */
#define ORVA_FINDEX_OP_ADD        1  /* "a:%s" */
#define ORVA_FINDEX_OP_DEL        2  /* "d:%s" */
#define ORVA_FINDEX_OP_RECYCLE    3  /* "A:%s" */
#define ORVA_FINDEX_OP_RENAME     4  /* "N:%s:%s" */
#define ORVA_FINDEX_OP_UPDATE     5  /* "U:%s" */
#define ORVA_FINDEX_OP_DIR_DEL    6  /* "D:%s" */
#define ORVA_FINDEX_OP_FULL       8  /* "R:", no path */

/* Socket operations of ORVAFIndexNotify. */
#define ORVA_FINDEX_NOTIFY_SET    0  /* after a share's index was set up */
#define ORVA_FINDEX_NOTIFY_UNSET  1  /* before a share's index goes away */

/* The daemon's request: 500 bytes, zero-filled; the operation in host byte
 * order, then the share name of at most 492 characters. */
#define ORVA_FINDEX_MSG_SIZE      500
#define ORVA_FINDEX_MSG_NAME_SIZE 493

/* Queues one change of szPath (and, for code 4, its new path szNewPath):
 * the line goes, under an exclusive flock with O_APPEND and O_SYNC, to the
 * queue of the share holding the path. Relative paths are taken from the
 * working directory (a leading "./" dropped); paths are made canonical, and
 * "." and ".." are resolved in the text when the file is gone. A rename
 * into another share queues "D:" of the old path in the old share's queue
 * and "a:" of the new path in the new share's (when that one is indexed).
 * Code 8 queues nothing while "R:" is pending in the queue or its ".tmp"
 * (either read only when a regular file, as long as it was when opened).
 * A queue file that cannot be made yet (its folder missing, EACCES) is
 * tried 16 times one second apart. The queue's lock is tried for 5 s (any
 * account may hold it); the change is then dropped. A short write is cut
 * back, so no line is ever left partial. Nothing is returned; failures
 * leave the error record: 0xD100, 0x0D00 (NULL, unknown code, code 4
 * without a new path, a path off the volumes or naming the index's own
 * files, a line feed in a path, both paths of a rename in the recycle bin),
 * 0xD200 (share without the file index), the look-up's codes, 0x0900 (queue
 * not opened, or not a regular file of one name), 0x0400 (lock not had),
 * 0x0B00 or 0x2900 (write failed or cut short by a full disk). */
void ORVAFIndexAdd(const char *szPath, const char *szNewPath, int op);

/* Sends one request to the daemon at "/tmp/fileindexd.sck" and reads its
 * 4-byte answer, waiting at most 10 seconds. Only root's socket with that
 * one name, not reached through a link, and a listener of root's are
 * connected. 0, or -1: 0xD100, 0x0900 (socket, no such listener),
 * 0x0B00 (request not sent whole), 0x0A00 (short or no answer); a negative
 * answer gives -1 with the error record unchanged. A NULL name sends an
 * empty one; longer names are cut to 492 bytes. */
int ORVAFIndexNotify(const char *szName, int op);

/* 1 when the volume of the share at szSharePath has at least 10 MiB
 * available to ordinary users, 0 when not, -1 when it cannot be told
 * (0x0D00, EAPath's codes, 0x8300 no volume, a failed statfs: logged). */
int ORVAFIndexIsSpaceEnough(const char *szSharePath);

/* ---- The media indexer -------------------------------------------------- */

#define ORVA_INDEX_PROGRAM        "/usr/orva/bin/orvaindex"
#define ORVA_INDEX_PICBAY_CONF    "/var/packages/Picbay/etc/settings.conf"
#define ORVA_INDEX_TUNEBAY_CONF   "/var/packages/Tunebay/etc/audio.conf"
#define ORVA_INDEX_SERVICES_HOMES "/var/services/homes/"

/* Modes of ORVAIndexAdd and the indexer's option. */
#define ORVA_INDEX_MODE_ADD       1  /* "-a" */
#define ORVA_INDEX_MODE_DEL       2  /* "-D" */
#define ORVA_INDEX_MODE_ADD_ALL   3  /* "-A" */
#define ORVA_INDEX_MODE_O_UPPER   8  /* "-O", path taken as given */
#define ORVA_INDEX_MODE_O_LOWER   9  /* "-o", path taken as given */

/* Runs the indexer with (option, path) and waits for it, when media
 * indexing is supported and (modes other than 8 and 9) the path is covered;
 * standard descriptors on "/dev/null". The child-exit action is as it was
 * afterwards. An unknown mode makes a child that logs it and exits 1. */
void ORVAIndexAdd(const char *szPath, int mode);

/* The path to hand to the indexer: szPath itself, or szBuf holding the
 * absolute path (relative ones from the working directory, a leading "./"
 * dropped) or the canonical one of a path below "/var/services/homes/".
 * NULL for NULL arguments, a size below 1, or a path that does not fit. */
const char *ORVAIndexPathGet(const char *szPath, char *szBuf, int cbBuf);

/* 1 when the indexer covers the path: not in a recycle bin; in the homes
 * folder only a user's "photo" (with `runpersonalpicbay`) or "music" (with
 * `enable_personal_library`) folder; elsewhere a share with media indexing
 * (0x20). *pfInRecycleBin, when given, gets the recycle-bin answer. */
int ORVAIndexIsIndexedPath(const char *szPath, int *pfInRecycleBin);

/* 1 when the component after the volume's is "homes" (any case). */
int ORVAIndexIsHomesPath(const char *szPath);

/* 1 when the path lies in the folder szFolder of a user's home in the share
 * "homes"; the user name is copied into szUser (when given, cut to cbUser). */
int ORVAIndexIsPersonalPath(const char *szPath, const char *szFolder, char *szUser, int cbUser);

/* Capability switches of "/etc.defaults/orvainfo.conf", read once per
 * process: 1 when "yes" (any case), 0 otherwise (also a missing file or
 * key, for the life of the process). */
int ORVAIndexSupportPhoto(void);         /* supportphoto */
int ORVAIndexSupportMediaService(void);  /* supportmediaservice */
int ORVAIndexSupportVideo(void);         /* supportfilmbay */
int ORVAIndexSupportPhotoPersonal(void); /* supportphotopersonal */
int ORVAIndexSupportFileIndex(void);     /* supportfileindex */
/* Reads all five; the file-index switch. */
int ORVAIndexSupportLoad(void);
/* Reads all five; 1 when any of the first four is on. */
int ORVAIndexIsMediaSupported(void);

#ifdef __cplusplus
}
#endif

#endif
