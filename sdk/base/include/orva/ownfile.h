/* Root's files and folders of fixed name in folders others may write.
 * A file or folder of fixed name under "/tmp" (or any folder where other
 * users may make entries) may have been put there first by someone else: a
 * link, a hard link to a file of root's, a file or folder of his own. Every
 * writer of such a name opens it through here. */
#ifndef ORVA_OWNFILE_H
#define ORVA_OWNFILE_H

#include <stddef.h>
#include <sys/stat.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Opens szPath with flags (O_RDONLY, O_WRONLY or O_RDWR, and O_CREAT,
 * O_TRUNC, O_APPEND, O_NONBLOCK), never through a link. O_CREAT makes a
 * missing file exclusively with exactly mode (whatever the umask) and the
 * caller's owner and group; an existing file is accepted only when it is a
 * regular file of the caller's (effective user) with a single name, and only
 * then emptied for O_TRUNC. The descriptor (close-on-exec), or -1 with
 * 0x0900 and errno (ELOOP a link, EINVAL not a regular file, EPERM another
 * owner or more names: these refusals are logged). A file removed or
 * replaced by a rename after the open is no refusal: the name is opened
 * again (EAGAIN when it keeps changing). */
int OLIBCFileOwnOpen(const char *szPath, int flags, mode_t mode);

/* For readers of a fixed name that take only a path: opens szPath as
 * OLIBCFileOwnOpen(szPath, O_RDONLY | O_NONBLOCK, 0) does and writes into
 * szName (cbName bytes, 32 are enough) a name of that very file
 * ("/proc/self/fd/<n>"), valid while the descriptor is open, so that what
 * is read is the file checked, whatever stands at szPath meanwhile. The
 * descriptor (close it after the read), or -1 as OLIBCFileOwnOpen (ENOENT:
 * missing, not logged). */
int OLIBCFileOwnOpenRead(const char *szPath, char *szName, size_t cbName);

/* A marker of fixed name: 1 when szPath is a regular file of the caller's
 * with a single name (as OLIBCFileOwnOpen accepts it), 0 otherwise (missing,
 * or something else put there: logged as OLIBCFileOwnOpen logs it). */
int OLIBCFileOwnExists(const char *szPath);

/* The most a table at a fixed name is read up to: far above any table of
 * attached devices or kept under a fixed "/tmp" name. */
#define OLIB_FILE_OWN_MAX_TABLE (1u << 20)

/* Removes whatever stands at szPath, a folder with all it holds, of any
 * depth and path length, never following a link and never leaving the tree:
 * it holds at most three descriptors, going down one folder at a time and
 * back up through "..", which must be the folder it left (a folder moved out
 * meanwhile is not followed). Its work is bounded by the tree as it stood
 * when the call began, whatever its owner does meanwhile: it gives up
 * (EAGAIN) at a folder first met that changed since then (it begins once the
 * file clock has ticked past its start) or that changes while it is counted
 * (each folder, when first met, is counted by a listing before anything in
 * it goes), or once it has listed more names than the folders met held when
 * counted, and 1024 more. 0 when nothing is left there, else -1 with errno
 * (EAGAIN: the tree kept changing); no code recorded. */
int OLIBCFileRemoveTree(const char *szPath);

/* What OLIBCFileWalkTree tells its visitor. */
enum {
    OLIB_WALK_ENTRY = 0, /* a listed entry: szName, type (DT_*; a folder is entered only when answered ON) */
    OLIB_WALK_PRE = 1,   /* a folder entered: fdSelf, pst; the visitor may put its second descriptor in fdPeerNew */
    OLIB_WALK_POST = 2,  /* a folder done: fdDir/fdPeerDir its parent's, fdSelf/fdPeer its own */
    OLIB_WALK_FAIL = 3,  /* an entry that could not be looked at (type DT_UNKNOWN) or a folder that could not be
                          * entered or listed (DT_DIR): err (ESTALE with fdDir set: met again) */
};
/* A visitor's answers. */
#define OLIB_WALK_ON 0
#define OLIB_WALK_SKIP 1 /* ENTRY: the folder is not entered; PRE: its entries are not visited, nor its POST;
                          * FAIL: passed over (ON: the walk's answer is -1 with that errno in the end) */
#define OLIB_WALK_STOP (-1)

typedef struct {
    int kind;
    int depth;            /* 0: the top folder */
    int fdDir;            /* the folder holding the entry; -1 for the top */
    int fdPeerDir;        /* the visitor's second descriptor of that folder, or -1 */
    const char *szName;   /* the entry's name in fdDir ("" for the top) */
    unsigned char type;   /* ENTRY, FAIL: DT_REG, DT_DIR, DT_LNK... (looked up when the listing gave none) */
    int fdSelf;           /* PRE, POST: the folder's own descriptor */
    int fdPeer;           /* POST: the folder's second descriptor, or -1 */
    const struct stat *pst; /* PRE, POST: the folder's status when it was entered */
    int err;              /* FAIL: errno */
    int fdPeerNew;        /* PRE: -1; the visitor's second descriptor of the folder (the walk closes it) */
} OLIBWALKENTRY;

typedef int (*OLIBWALKFN)(void *pCtx, OLIBWALKENTRY *pEnt);

/* Walks the tree below the folder open at fdTop (kept open; the caller
 * opened it by name), a folder's entries between its PRE and POST visits,
 * never through a link: a folder is entered only by openat(parent, name,
 * O_NOFOLLOW | O_DIRECTORY | O_NONBLOCK) (one that is no folder any more
 * is a FAIL with ELOOP or ENOTDIR). Its names are listed into memory before
 * anything in it is visited, so a folder's listing holds no descriptor. Any
 * depth: a window of the deepest folders' descriptors is held (and their
 * second descriptors), the way back up goes through ".." of each side and
 * must be the folder (device and inode) left there; a folder moved out
 * meanwhile is not followed: FAIL (ESTALE, fdDir -1) and the walk ends.
 * Each folder (device and inode; the top too) is entered at most once per
 * walk, wherever it is met: one met again (moved meanwhile from where the
 * walk entered it, or a mount of a folder entered) is not entered: its
 * ENTRY is followed by a FAIL (DT_DIR, ESTALE, fdDir its parent's) and the
 * walk goes on. So whatever the tree's owner moves meanwhile, what it enters,
 * its depth and the names it holds are bounded by the folders the tree held.
 * 0, or -1 with errno (ECANCELED: a visitor answered STOP). */
int OLIBCFileWalkTree(int fdTop, OLIBWALKFN pfnVisit, void *pCtx);

/* What a caller of OLIBCFileRemoveTreeIf makes of an entry. */
#define OLIB_FILE_KEEP_NONE 0  /* it goes (a folder: once emptied) */
#define OLIB_FILE_KEEP_THIS 1  /* it stays, with all it holds and the folders above it */
#define OLIB_FILE_KEEP_LAST 2  /* a folder: looked into after the others beside it */

/* Asked of each entry below the top (pst: its lstat): szRel is its path
 * below the top ("a/b/name"), to be walked a component at a time from the
 * caller's own held folders; fdTop and fdDir are the top's and its folder's
 * descriptors, held by the removal. One of OLIB_FILE_KEEP_*. */
typedef int (*OLIBCFILEKEEPFN)(void *pCtx, int fdTop, const char *szRel, int fdDir, const char *szName,
                               const struct stat *pst);

/* As OLIBCFileRemoveTree on the folder szPath (never followed, never
 * removed when it is none: -1 with ELOOP or ENOTDIR), asking pfnKeep of
 * every entry below it: what it keeps stays, and so do the folders above
 * it. 0 when nothing is left, 1 when something was kept (the top stays),
 * else -1 with errno; no code recorded. */
int OLIBCFileRemoveTreeIf(const char *szPath, OLIBCFILEKEEPFN pfnKeep, void *pCtx);

/* What a fixed name must hold: a folder (fDir) or a regular file opened with
 * oflags (O_RDONLY, O_WRONLY or O_RDWR), that pfnOwn takes as the caller's
 * own as it stands (an entry another user made or may change is not); one
 * made here gets exactly mode. */
typedef struct {
    int fDir;
    int oflags;
    mode_t mode;
    int (*pfnOwn)(const struct stat *pst);
} OLIBFILEOWNNAME;

/* For a caller that found szPath missing or refused what stands there:
 * makes the entry, or with fTakeAway takes what stands there away first.
 * The makers and takers of all fixed names are one at a time among root's
 * processes (a lock in a folder only root may write), so however many meet
 * a planted entry at once, none removes what another made: a taker looks
 * again, moves only a refused entry aside into a private folder of its own,
 * looks at what it moved (an entry pfnOwn takes, made meanwhile by a maker
 * that does not come here, is put back) and removes that
 * (OLIBCFileRemoveTree) once the name holds the caller's own; what that
 * leaves (a tree its owner keeps changing) stays in the private folder,
 * logged. Root that cannot have the lock takes nothing away: it takes its
 * own entry and makes a missing one, and fails with the lock's errno
 * (logged) where it would take something away. The descriptor
 * (close-on-exec) of the caller's own entry at the name, or -1 with errno
 * (the refusal without fTakeAway: ELOOP, ENOTDIR, EISDIR, EINVAL, EPERM;
 * EAGAIN when it kept being planted again). No code recorded. szPath has
 * no trailing "/" (with one, a link there would be followed). */
int OLIBCFileOwnNameRemake(const char *szPath, const OLIBFILEOWNNAME *pName, int fTakeAway);

#define OLIB_FILE_OWN_REMAKE 0x1  /* a refused entry is removed and made anew */

/* Opens the folder szPath (its parent must exist), made with mode (whatever
 * the umask) when missing. An existing one is accepted only when it is a
 * folder, not a link, of the caller's (effective user) that neither group
 * nor others may write; otherwise it is refused (logged) or, with
 * OLIB_FILE_OWN_REMAKE, removed with its content (never following a link)
 * and made anew. Making and remaking go through OLIBCFileOwnNameRemake, one
 * process at a time; a trailing "/" of szPath is dropped. The folder's
 * descriptor (close-on-exec), or -1 with 0x0900 and errno (ENOTDIR, EPERM
 * for a refusal). */
int OLIBCFileOwnDirOpen(const char *szPath, mode_t mode, int flags);

/* Where OLIBCFileRemoveIfSame takes entries out of others' reach, and what
 * it proved, kept across the removals of one call: OLIB_FILE_ASIDE_INIT
 * before the first, OLIBCFileAsideEnd after the last. */
typedef struct {
    void *pState; /* the removal's own; NULL until the first removal */
} OLIBFILEASIDE;
#define OLIB_FILE_ASIDE_INIT {0}

/* Removes the entry szName of the folder fdDir (a file, a link, anything
 * but a folder) only when it is the very entry *pstRead describes, as its
 * copy read it (the fstat of the descriptor read; a link's lstat),
 * unchanged since: device, inode, kind, size, modification and change
 * time to the nanosecond. An account cannot set a change time: a later
 * one means changed, but for the removal through the same pAside of
 * another name of the same file (a file with two names read before either
 * went: the change time that removal left counts as the one read).
 * There is no window between the proof and the unlink: the name is looked
 * at, renamed (RENAME_NOREPLACE) into a private folder of the caller's
 * alone (0700), where no one else can put anything under it, looked at
 * there (device, inode, kind, size and modification time: the rename
 * itself sets the change time) and only then unlinked. Anything else
 * taken out goes back under its name (RENAME_NOREPLACE: never over a name
 * that appeared meanwhile), or else under a free name beside it,
 * "<name>.kept-<pid>-<n>" (the name cut at a character to fit), logged;
 * if even that fails it stays in the private folder, which is then kept,
 * logged. The same goes for an entry whose unlink fails. An entry taken
 * out and put back has a new change time: it proves unchanged again only
 * against a new read. A writer holding a descriptor of the file can still
 * write through it, as into any file removed.
 * The private folder is made on the first removal at the top of the
 * mount holding fdDir (found by ".." and the device): in its "@tmp" when
 * that is a folder of the caller's that no one else may change entries of,
 * else in the top itself, as ".orva-removing.XXXXXX"; on a mount of the
 * same file system below its top (a bind mount: the rename answers EXDEV)
 * it is made in fdDir instead. It is one per file system for the call
 * (an entry on another file system makes a new one), is left empty by
 * every removal, and is removed by OLIBCFileAsideEnd. An entry a crash
 * catches between its take-out and its unlink stays in it under its own
 * name, out of others' reach; nothing else ever removes those folders.
 * pAside NULL: a private folder for this one removal.
 * 0: removed. 1: not removed, errno ENOENT (nothing at the name) or
 * ESTALE (another entry or changed: left or put back). -1 with errno: the
 * private folder cannot be made there, the take-out or the unlink failed
 * (the entry put back as above), EINVAL a folder, an empty name, ".",
 * ".." or one with "/". No code recorded. */
int OLIBCFileRemoveIfSame(int fdDir, const char *szName, const struct stat *pstRead, OLIBFILEASIDE *pAside);

/* Ends what OLIBCFileRemoveIfSame kept in pAside: removes its private
 * folder (when nothing stays in it) and frees its state; pAside is as
 * OLIB_FILE_ASIDE_INIT made it afterwards. 0, or -1 when the folder stays
 * (logged). */
int OLIBCFileAsideEnd(OLIBFILEASIDE *pAside);

#ifdef __cplusplus
}
#endif

#endif
