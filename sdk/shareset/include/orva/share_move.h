/* Moving a shared folder's data between volumes in stages through the
 * "@tmp" folder at the top of the destination volume, so that the share is
 * never left half-written under its final name. The stages are separate
 * calls: share set commits its settings between the copy (step 1) and the
 * move into place (step 2).
 *
 * Paths are share paths: a volume mount point ("/volume...") and the share
 * folder below it, without empty, "." or ".." components or links on the
 * way. Derived from the destination: the volume part ("/volume1"), the share
 * folder name (after the last '/'), the staging folder "<volume>/@tmp" and
 * the staged copy "<volume>/@tmp/<name>". */
#ifndef ORVA_SHARE_MOVE_H
#define ORVA_SHARE_MOVE_H

#include "orva/copy.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Steps of ORVAShareMove. */
#define ORVA_SHARE_MOVE_TO_TMP   1  /* copy the source into the staged copy */
#define ORVA_SHARE_MOVE_FROM_TMP 2  /* the staged copy into place, then the source removed */
#define ORVA_SHARE_MOVE_ALL      3  /* 1 then 2; a failed 2 removes the staged copy */
#define ORVA_SHARE_MOVE_CLEAN    4  /* remove the staged copy (the source is unused) */
#define ORVA_SHARE_MOVE_ENCRYPT  8  /* copy into the destination itself (a mounted
                                     * encrypted folder), then the source removed */

#define ORVA_ERR_SHARE_MOVE_NO_VOLUME 0x8300  /* the destination's volume is unknown or not mounted */
/* Also: 0x0D00 bad argument, 0x8400 the volume is read-only, 0x3900 a
 * folder cannot be cleaned, 0x3A00 the move into place failed, 0x3B00 the
 * copy failed (or was cancelled), 0x3C00 "@tmp" cannot be made, 0x2900 disk
 * full (ORVA_ERR_COPY_* of orva/copy.h). */

/* Runs one step (other steps: -1 at once, nothing done). pOpt (may be NULL)
 * is the copy's option record; the caller's record is never changed: the
 * copy runs on a private copy that never renames, copies ACLs and stops at
 * the first failed entry. A cancel answered by pfnCancel at any time, or
 * any failed entry, fails the copy (0x3B00) and removes what it made.
 * Before a source is removed the destination's file system is synced; a
 * failure keeps the source and fails the step. 0 or -1 with the error
 * record set. */
int ORVAShareMove(const char *szSrc, const char *szDst, int step, ORVACOPYOPT *pOpt);

/* Step 1: the staged copy of szDst from szSrc (a left-over one removed
 * first). The destination volume must be known (0x8300) and writable
 * (0x8400). */
int ShareMoveCopyToTmp(const char *szSrc, const char *szDst, ORVACOPYOPT *pOpt);
/* Step 2: whatever stands at szDst is moved aside into its volume's "@tmp"
 * under a unique name, the staged copy renamed into place with its
 * extended-attribute entry (mode 0777 and szSrc's ACL; a "mysql" folder
 * under "@database": its parent made, mode 0700), then the aside copy and,
 * when the paths differ, szSrc removed. On failure the aside copy comes
 * back and the staged copy stays (0x3A00). */
int ShareMoveFromTmp(const char *szSrc, const char *szDst);
/* Step 4: removes the staged copy of szDst. 0 or -1. */
int ShareMoveCleanTmp(const char *szDst);
/* Step 8: copies szSrc into szDst itself, then moves szSrc into its
 * volume's "@tmp" and removes it there. On failure szSrc stays and what
 * the copy put into szDst is removed (szDst itself kept). */
int ShareMoveEncrypt(const char *szSrc, const char *szDst, ORVACOPYOPT *pOpt);

/* Path helpers: each writes into szBuf of cbBuf bytes and returns 0, or -1
 * (NULL pointers or cbBuf < 1: nothing logged; a text that does not fit:
 * 0x0D00). */
/* The volume part: the text up to the first '/' after the leading one
 * ("/volume1" of "/volume1/docs"); none: logged, -1. */
int ShareMoveVolPathGet(const char *szPath, char *szBuf, int cbBuf);
/* The text after the last '/'; none (or empty): logged, -1. */
int ShareMoveBaseNameGet(const char *szPath, char *szBuf, int cbBuf);
/* The text before the last '/', the whole text when there is none. */
int ShareMoveParentDirGet(const char *szPath, char *szBuf, int cbBuf);
/* Makes sure the parent folder of szPath is a folder: a non-folder there is
 * unlinked, a missing one made with mode 0700 (szName is not used). 0, or
 * -1 (0x2900 disk full, else 0x3C00). */
int ShareMoveParentDirMake(const char *szPath, const char *szName);

#ifdef __cplusplus
}
#endif

#endif
