/* Private helpers of the share move steps. */
#ifndef ORVA_SHARE_MOVE_INTERNAL_H
#define ORVA_SHARE_MOVE_INTERNAL_H

#include <fcntl.h>
#include <stddef.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "orva/share_move.h"

namespace orvashmove {

constexpr int kPath = 4096;

// The names derived from a destination share path.
struct Names {
    char szVol[kPath];     // "/volume1"
    char szName[kPath];    // "docs"
    char szTmp[kPath];     // "/volume1/@tmp"
    char szStaged[kPath];  // "/volume1/@tmp/docs"
};

// Checks a step's paths (szSrc may be NULL when fWithSrc is false) and
// fills pNames from szDst, in this order: NULL ("Parameters error." logged
// as szFile:line) or a path not beginning with "/volume": 0x0D00; with
// fVolume the destination's volume must be known and mounted (0x8300) and
// writable (0x8400); then a path not below a volume, with an empty, "." or
// ".." component or a link on the way, or a source that is, holds or lies
// in the destination or its staged copy (equal paths allowed): 0x0D00.
// 0 or -1 with the error set.
int CheckPaths(const char *szSrc, const char *szDst, bool fWithSrc, bool fVolume, Names *pNames, const char *szFile,
               int line);

// The destination volume must be known and mounted (0x8300) and writable
// (0x8400); logged as szFile:line. 0 or -1.
int CheckVolume(const char *szDst, const char *szVol, const char *szFile, int line);

// The copy options of the steps that copy, a private copy of pOpt: never
// renaming, ACLs copied, stopping at the first failed entry.
ORVACOPYOPT WholeOpts(const ORVACOPYOPT *pOpt);

// Step 1; *pstStaged (when given) gets the staged copy's device and inode.
int CopyToTmp(const char *szSrc, const char *szDst, ORVACOPYOPT *pOpt, struct stat *pstStaged);
// Step 2 taking only the copy staged as pstStaged (device and inode; NULL:
// a folder on the staging folder's file system); *pfPlaced (when given)
// tells whether the copy went into place (the data then stands at szDst,
// whatever the answer).
int FromTmp(const char *szSrc, const char *szDst, const struct stat *pstStaged, bool *pfPlaced = nullptr);

// Moves szFrom to szTo (same file system) with its extended-attribute
// entry, telling no indexer. 0 or -1 with errno (the rename's).
int RenameWithEA(const char *szFrom, const char *szTo);

// A free name "<szTmp>/<szName>.<seconds>.<n>" for a folder moved aside.
// 0 or -1.
int AsideName(const char *szTmp, const char *szName, char *szBuf, size_t cbBuf);

// Removes a folder tree below a volume (SHAREIRemoveDir) and checks that
// it is gone: 0, or -1 when something is still there.
int RemoveTree(const char *szPath);

// Removes the folder tree or the file at szPath with its extended-attribute
// data: 0, or -1 when something is still there.
int RemovePath(const char *szPath);

// The names in szDir but "." and ".." (a missing folder: none). 0 or -1.
int ListNames(const char *szDir, std::vector<std::string> *pNames);

// Removes from the folder szDir every entry not named in keep, with its
// extended-attribute data. 0, or -1 when something is still there.
int RemoveEntries(const char *szDir, const std::vector<std::string> &keep);

}  // namespace orvashmove

#endif
