#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "copy_internal.h"
#include "orva/backup_r2r.h"
#include "orva/copy_fat_name.h"
#include "orva/ea.h"
#include "orva/errcheck.h"
#include "orva/fs.h"
#include "orva/ownfile.h"
#include "orva/smbattr.h"

namespace {

// The size of a tree just renamed into place, measured in the folder held
// (the tool is given that descriptor's name), so that a folder above it
// swapped for a link meanwhile cannot point the measure at another tree.
uint64_t RenamedTreeSize(int fdUp, const char *szName)
{
    const int fd = openat(fdUp, szName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    // Inherited by the tool: it walks the folder the caller holds.
    const int fdTool = fd < 0 ? -1 : fcntl(fd, F_DUPFD, 3);
    if (fd >= 0) {
        close(fd);
    }
    if (fdTool < 0) {
        return 0;
    }
    char szHeld[48];
    snprintf(szHeld, sizeof(szHeld), "/proc/self/fd/%d/.", fdTool);
    const uint64_t cb = ORVAGetDirSize(szHeld);
    close(fdTool);
    return cb;
}

void Told(const ORVACOPYOPT *pOpt, const char *szPath)
{
    if (pOpt != nullptr && pOpt->pfnError != nullptr) {
        pOpt->pfnError(szPath, OLIBCErrGet());
    }
}

// A call's top: its folder opened once by name, and its name there, so that
// what is done to the top later (its rename, its attribute data, a move's
// removal of it) goes by that folder, never by the path looked up again.
// A top whose folder cannot be opened keeps its path (fdUp AT_FDCWD): its
// own open then fails as it always did.
struct Top {
    int fdUp = AT_FDCWD;
    std::string name;
    const char *szPath = nullptr;

    explicit Top(const char *szTop) : name(szTop), szPath(szTop)
    {
        char szParent[orvacopy::kPath], szName[orvacopy::kPath];
        if (orvacopy::ParentOf(szTop, szParent, sizeof(szParent)) != 0 ||
            orvacopy::LastOf(szTop, szName, sizeof(szName)) != 0) {
            return;
        }
        fdUp = open(szParent, O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
        if (fdUp >= 0) {
            name = szName;
        } else {
            fdUp = AT_FDCWD;
        }
    }
    ~Top()
    {
        if (fdUp >= 0) {
            close(fdUp);
        }
    }
    Top(const Top &) = delete;
    Top &operator=(const Top &) = delete;
    orvacopy::At At() const { return {fdUp, name.c_str(), szPath}; }
};

// A folder renamed whose attribute data stayed goes back, never over a name
// made meanwhile, to be copied entry by entry (each goes with its own data,
// the folder stays with its). 1 to go on with the copy, -1 when it could not
// go back (it stays renamed, logged).
int RenameBack(int fdDst, const char *szDstName, int fdSrc, const char *szSrcName, const char *szDst)
{
    ORVA_LOG("attribute data not whole at [%s]", szDst);
    if (renameat2(fdDst, szDstName, fdSrc, szSrcName, RENAME_NOREPLACE) != 0) {
        ORVA_LOG("failed to rename [%s] back, reason=[(%d)%m]", szDst, errno);
        ORVA_ERR_SET(ORVA_ERR_COPY_OTHER);
        return -1;
    }
    return 1;
}

// Step 2: a move by rename. 0 or -1 when done, 1 to go on with a copy.
int MoveByRename(const Top &src, const Top &dst, const ORVACOPYOPT *pOpt, int srcType, int dstType, int fIndex)
{
    const char *const szSrc = src.szPath, *const szDst = dst.szPath;
    if (renameat(src.fdUp, src.name.c_str(), dst.fdUp, dst.name.c_str()) != 0) {
        const int err = errno;
        if (err == EXDEV || err == EBUSY || err == ENOTEMPTY || err == EEXIST) {
            return 1;
        }
        if (err == EACCES || err == EROFS || err == EPERM || err == ENOENT) {
            ORVA_LOG("rename fail from(%s) to(%s) reason[(%d)%m]", szSrc, szDst, err);
            ORVA_ERR_SET(err == ENOENT ? ORVA_ERR_COPY_VANISHED : ORVA_ERR_PERMISSION);
        } else {
            ORVA_LOG("rename [%s] to [%s] fail reason[(%d)%m]", szSrc, szDst, err);
            ORVA_ERR_SET(ORVA_ERR_COPY_OTHER);
        }
        return -1;
    }
    if (orvacopy::EACopy(src.At(), dst.At(), pOpt, true, srcType, dstType, fIndex) != 0) {
        return RenameBack(dst.fdUp, dst.name.c_str(), src.fdUp, src.name.c_str(), szDst);
    }
    struct stat st;
    if (fstatat(dst.fdUp, dst.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        ORVA_LOG("failed to get size of [%s], reason=[(%d)%m]", szDst, errno);
        ORVA_ERR_SET(ORVA_ERR_STAT);
        return -1;
    }
    if (pOpt != nullptr && pOpt->pfnProgress != nullptr) {
        pOpt->pfnProgress(RenamedTreeSize(dst.fdUp, dst.name.c_str()), 0);
    }
    return 0;
}

// A move's emptied top goes only while its name still holds the folder the
// walk emptied (stTop): the path above it lies in a tree others may change.
int RemoveTop(const Top &top, const struct stat &stTop)
{
    struct stat st;
    if (fstatat(top.fdUp, top.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return -1;
    }
    if (st.st_dev != stTop.st_dev || st.st_ino != stTop.st_ino) {
        errno = ESTALE;
        return -1;
    }
    return unlinkat(top.fdUp, top.name.c_str(), AT_REMOVEDIR);
}

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

// The code of a destination folder's failed mkdir.
void MkdirFailed(int err, const char *szDst)
{
    switch (err) {
    case EPERM:
    case EACCES:
        ORVA_ERR_SET(ORVA_ERR_PERMISSION);
        break;
    case ENOENT:
        ORVA_ERR_SET(ORVA_ERR_COPY_NOT_FOUND);
        break;
    case ENOSPC:
        ORVA_ERR_SET(ORVA_ERR_NO_SPACE);
        break;
    case ENAMETOOLONG:
        ORVA_ERR_SET(ORVA_ERR_COPY_NAME_TOO_LONG);
        break;
    case EDQUOT:
        ORVA_ERR_SET(ORVA_ERR_COPY_QUOTA);
        break;
    case EROFS:
        ORVA_ERR_SET(ORVA_ERR_READ_ONLY_FS);
        break;
    default:
        ORVA_LOG("failed to mkdir path = %s, reason=[(%d)/%m]", szDst, err);
        ORVA_ERR_SET(ORVA_ERR_COPY_OTHER);
        break;
    }
}

// Step 5: the destination folder szName in the folder open at fdDir made
// (or found, when it may be copied into) and opened: only the folder made
// here, or an existing real folder, never a link or what was put in place
// of the one made. Its descriptor, or -1 (recorded).
int MakeDest(int fdDir, const char *szName, const char *szDst, mode_t mode, bool fOverwrite, bool fFat,
             bool *pfExisted)
{
    bool fMade = mkdirat(fdDir, szName, mode) == 0;
    if (!fMade && errno != EEXIST) {
        MkdirFailed(errno, szDst);
        return -1;
    }
    const int fd = openat(fdDir, szName, kDirFlags);
    if (fd < 0) {
        const int err = errno;
        if (err == ELOOP || err == ENOTDIR) {
            // A link or a file is in the way: never a road to write through.
            ORVA_ERR_SET(ORVA_ERR_COPY_NOT_DIR);
        } else if (err == ENOENT) {
            ORVA_ERR_SET(ORVA_ERR_COPY_NOT_FOUND);
        } else if (err == EACCES) {
            ORVA_ERR_SET(ORVA_ERR_PERMISSION);
        } else {
            ORVA_LOG("failed to stat destination path = %s, reason=[(%d)%m]", szDst, err);
            ORVA_ERR_SET(ORVA_ERR_STAT);
        }
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || (fMade && !fFat && st.st_uid != geteuid())) {
        // Not the folder just made: someone put his own in its place.
        ORVA_LOG("failed to open dest path = %s, reason=[not the folder made]", szDst);
        ORVA_ERR_SET(ORVA_ERR_COPY_OTHER);
        close(fd);
        return -1;
    }
    if (!fMade) {
        *pfExisted = !fOverwrite;
    }
    return fd;
}

// The folder open failed (step 3): its code.
void OpenFailed(int err, const char *szSrc)
{
    if (err == EACCES) {
        ORVA_ERR_SET(ORVA_ERR_PERMISSION);
    } else if (err == ENOENT) {
        ORVA_ERR_SET(ORVA_ERR_COPY_VANISHED);
    } else {
        ORVA_LOG("failed to opendir: source dir name = %s, reason=[(%d)%m]", szSrc, err);
        ORVA_ERR_SET(ORVA_ERR_COPY_OTHER);
    }
}

// One folder of the copy on the way down.
struct Level {
    std::string src, dst;   // full paths, for messages
    std::string dstName;    // in the destination folder above
    std::string srcRel, dstRel;  // below the tops ("" for the tops)
    bool fExisted = false;  // copied into a folder that was there (a move keeps the source)
    bool fKept = false;     // something stays in the source folder
    orvacopy::Written written;
};

// The copy as a visitor of the walk: the destination's folders are its
// second descriptors, so both trees are walked in step.
struct Copy {
    const ORVACOPYOPT *pOpt;
    int srcType, dstType, fIndex;
    orvacopy::Run *pRun;
    bool fMove, fStop, fOverwrite, fFat;
    const Top &srcTop, &dstTop;
    const char *szSrcTop, *szDstTop;
    std::vector<Level> levels;
    Level next;  // the folder an ENTRY let in, for its PRE
    int result = 0;

    // A failed entry of the folder at depth-1: skipped, or the end.
    int EntryFailed(int depth)
    {
        pRun->fFailed = true;
        if (depth >= 1) {
            levels[depth - 1].fKept = true;
        }
        if (fStop || depth == 0) {
            result = -1;
            return OLIB_WALK_STOP;
        }
        return OLIB_WALK_SKIP;
    }

    void ClearArchive(int fdDir)
    {
        if (pOpt != nullptr && pOpt->fClearArchiveBit != 0) {
            (void)ORVASmbArchiveClear(fdDir);  // a file system without the bit refuses
        }
    }

    int OnEntry(OLIBWALKENTRY *pEnt)
    {
        Level &up = levels[pEnt->depth - 1];
        const char *szName = pEnt->szName;
        if (strncmp(szName, "._", 2) == 0) {
            return OLIB_WALK_SKIP;
        }
        const int hidden = ORVAEAIsHiddenDir(szName);
        if (hidden == 1) {
            return OLIB_WALK_SKIP;
        }
        if (pRun->fCancelled || (pOpt != nullptr && pOpt->pfnCancel != nullptr && pOpt->pfnCancel() != 0)) {
            pRun->fCancelled = true;
            up.fKept = true;
            return OLIB_WALK_SKIP;
        }
        if (hidden != 0) {
            return EntryFailed(pEnt->depth);  // the name could not be judged: not taken, and not passed over
        }
        if (pEnt->type != DT_REG && pEnt->type != DT_DIR) {
            up.fKept = true;  // links, devices, pipes, sockets stay where they are
            return OLIB_WALK_SKIP;
        }
        std::string from = up.src + "/" + szName, to = up.dst + "/" + szName;
        if (from.size() >= orvacopy::kPath || to.size() >= orvacopy::kPath) {
            // Never cut: a cut name is another file.
            ORVA_ERR_SET(ORVA_ERR_COPY_NAME_TOO_LONG);
            Told(pOpt, up.src.c_str());
            return EntryFailed(pEnt->depth);
        }
        if (pEnt->type == DT_REG) {
            // As it stood before it was read: a save after this look makes
            // the source differ from the record, and a move keep it.
            struct stat stBefore;
            const bool fRecord = pRun->pTaken != nullptr &&
                                 fstatat(pEnt->fdDir, szName, &stBefore, AT_SYMLINK_NOFOLLOW) == 0 &&
                                 S_ISREG(stBefore.st_mode);
            const int rc = orvacopy::FileCopy({pEnt->fdDir, szName, from.c_str()}, {pEnt->fdPeerDir, szName, to.c_str()},
                                              pOpt, srcType, dstType, fIndex, true, pRun, fFat ? &up.written : nullptr);
            if (rc != 0) {
                return EntryFailed(pEnt->depth);
            }
            if (fRecord && !pRun->fCancelled) {
                RecordFile(up, szName, to, stBefore, pEnt->fdPeerDir);
            }
            ClearArchive(pEnt->fdDir);
            struct stat st;
            if (fMove && fstatat(pEnt->fdDir, szName, &st, AT_SYMLINK_NOFOLLOW) == 0) {
                up.fKept = true;  // left alone, or kept by a cancel
            }
            return pRun->fCancelled ? OLIB_WALK_SKIP : OLIB_WALK_ON;
        }
        next = Level();
        next.src = std::move(from);
        next.dst = std::move(to);
        next.dstName = szName;
        next.srcRel = Below(up.srcRel, szName);
        return OLIB_WALK_ON;
    }

    static std::string Below(const std::string &rel, const std::string &name)
    {
        return rel.empty() ? name : rel + "/" + name;
    }

    // The file szName of the folder up, copied whole to to (FAT-mapped as
    // the file copy maps it), into the record.
    void RecordFile(const Level &up, const char *szName, const std::string &to, const struct stat &stBefore,
                    int fdPeerDir)
    {
        char szBuf[orvacopy::kPath], szMapped[orvacopy::kPath];
        const char *szCopy = szName;
        if (fFat) {
            if (ORVACopyStrReplaceFATReservedChar(to.c_str(), szBuf, sizeof(szBuf)) != 0 ||
                orvacopy::LastOf(szBuf, szMapped, sizeof(szMapped)) != 0) {
                return;
            }
            szCopy = szMapped;
        }
        struct stat stCopy;
        if (fstatat(fdPeerDir, szCopy, &stCopy, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(stCopy.st_mode) ||
            stCopy.st_size != stBefore.st_size) {
            return;
        }
        orvacopy::Taken taken;
        taken.srcRel = Below(up.srcRel, szName);
        taken.dstRel = Below(up.dstRel, szCopy);
        taken.stSrc = stBefore;
        taken.inoCopy = stCopy.st_ino;
        pRun->pTaken->push_back(std::move(taken));
    }

    int OnFail(OLIBWALKENTRY *pEnt)
    {
        if (pEnt->depth == 0) {
            OpenFailed(pEnt->err, szSrcTop);
            Told(pOpt, szSrcTop);
            result = -1;
            return OLIB_WALK_STOP;
        }
        Level &up = levels[pEnt->depth - 1];
        const std::string path = up.src + "/" + pEnt->szName;
        if (pEnt->type == DT_UNKNOWN) {
            if (fStop) {
                const int err = pEnt->err;
                if (err == EACCES) {
                    ORVA_ERR_SET(ORVA_ERR_PERMISSION);
                } else if (err == ENOENT) {
                    ORVA_ERR_SET(ORVA_ERR_COPY_VANISHED);
                } else {
                    errno = err;
                    ORVA_LOG("failed to stat destination path = %s, reason=[(%d)%m]", up.dst.c_str(), err);
                    ORVA_ERR_SET(ORVA_ERR_COPY_OTHER);
                }
            }
            return EntryFailed(pEnt->depth);
        }
        if (pEnt->err == ELOOP || pEnt->err == ENOTDIR) {
            up.fKept = true;  // no folder any more: passed over as links are
            return OLIB_WALK_SKIP;
        }
        if (pEnt->err == ESTALE) {
            // Moved out of the tree meanwhile: not followed.
            ORVA_LOG("failed to opendir: source dir name = %s, reason=[moved meanwhile]", path.c_str());
            ORVA_ERR_SET(ORVA_ERR_COPY_VANISHED);
            Told(pOpt, path.c_str());
            pRun->fFailed = true;
            result = -1;
            return OLIB_WALK_STOP;
        }
        OpenFailed(pEnt->err, path.c_str());
        Told(pOpt, path.c_str());
        return EntryFailed(pEnt->depth);
    }

    int OnPre(OLIBWALKENTRY *pEnt)
    {
        const int depth = pEnt->depth;
        const mode_t mode = pEnt->pst->st_mode & 0777;
        if (depth == 0) {
            next = Level();
            next.src = szSrcTop;
            next.dst = szDstTop;
            next.dstName = dstTop.name;
        } else {
            Level &up = levels[depth - 1];
            if (fMove) {
                const int rc = MoveByRenameAt(pEnt, next);
                if (rc <= 0) {
                    if (rc < 0) {
                        return EntryFailed(depth);
                    }
                    ClearArchive(pEnt->fdDir);
                    return OLIB_WALK_SKIP;
                }
            }
            if (fFat && !FatName(&next)) {
                return EntryFailed(depth);
            }
            if (fFat && up.written.Has(next.dstName.c_str())) {
                // Another folder of this copy took the name: never merged.
                ORVA_LOG("name taken by another entry of this copy, kept: [%s]", next.src.c_str());
                ORVA_ERR_SET(ORVA_ERR_COPY_NO_FREE_NAME);
                Told(pOpt, next.src.c_str());
                return EntryFailed(depth);
            }
        }
        const int fdDir = depth == 0 ? dstTop.fdUp : pEnt->fdPeerDir;
        const int fd = MakeDest(fdDir, next.dstName.c_str(), next.dst.c_str(), mode, fOverwrite, fFat, &next.fExisted);
        if (fd < 0) {
            Told(pOpt, next.dst.c_str());
            return EntryFailed(depth);
        }
        if (depth > 0 && fFat) {
            levels[depth - 1].written.Add(next.dstName.c_str());
        }
        if (depth > 0) {
            next.dstRel = Below(levels[depth - 1].dstRel, next.dstName);
        }
        struct stat stCopy;
        if (pRun->pTaken != nullptr && fstat(fd, &stCopy) == 0) {
            orvacopy::Taken taken;
            taken.fDir = true;
            taken.srcRel = next.srcRel;
            taken.dstRel = next.dstRel;
            taken.stSrc = *pEnt->pst;
            taken.inoCopy = stCopy.st_ino;
            pRun->pTaken->push_back(std::move(taken));
        }
        pEnt->fdPeerNew = fd;
        levels.push_back(std::move(next));
        return OLIB_WALK_ON;
    }

    // The FAT form of the folder's destination name (its last component).
    bool FatName(Level *pLevel)
    {
        char szBuf[orvacopy::kPath], szName[orvacopy::kPath];
        if (ORVACopyStrReplaceFATReservedChar(pLevel->dst.c_str(), szBuf, sizeof(szBuf)) != 0 ||
            orvacopy::LastOf(szBuf, szName, sizeof(szName)) != 0) {
            ORVA_LOG("failed to replace FAT filename=[%s], reason=[0x%04X]", pLevel->dst.c_str(), OLIBCErrGet());
            ORVA_ERR_SET(ORVA_ERR_COPY_OTHER);
            return false;
        }
        pLevel->dst = szBuf;
        pLevel->dstName = szName;
        return true;
    }

    // Step 2 for a folder of the tree. 0 or -1 when done, 1 to go on.
    int MoveByRenameAt(const OLIBWALKENTRY *pEnt, const Level &level)
    {
        if (renameat(pEnt->fdDir, pEnt->szName, pEnt->fdPeerDir, level.dstName.c_str()) != 0) {
            const int err = errno;
            if (err == EXDEV || err == EBUSY || err == ENOTEMPTY || err == EEXIST) {
                return 1;
            }
            if (err == EACCES || err == EROFS || err == EPERM || err == ENOENT) {
                ORVA_LOG("rename fail from(%s) to(%s) reason[(%d)%m]", level.src.c_str(), level.dst.c_str(), err);
                ORVA_ERR_SET(err == ENOENT ? ORVA_ERR_COPY_VANISHED : ORVA_ERR_PERMISSION);
            } else {
                ORVA_LOG("rename [%s] to [%s] fail reason[(%d)%m]", level.src.c_str(), level.dst.c_str(), err);
                ORVA_ERR_SET(ORVA_ERR_COPY_OTHER);
            }
            return -1;
        }
        if (orvacopy::EACopy({pEnt->fdDir, pEnt->szName, level.src.c_str()},
                             {pEnt->fdPeerDir, level.dstName.c_str(), level.dst.c_str()}, pOpt, true, srcType,
                             dstType, fIndex) != 0) {
            return RenameBack(pEnt->fdPeerDir, level.dstName.c_str(), pEnt->fdDir, pEnt->szName, level.dst.c_str());
        }
        struct stat st;
        if (fstatat(pEnt->fdPeerDir, level.dstName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ORVA_LOG("failed to get size of [%s], reason=[(%d)%m]", level.dst.c_str(), errno);
            ORVA_ERR_SET(ORVA_ERR_STAT);
            return -1;
        }
        if (pOpt != nullptr && pOpt->pfnProgress != nullptr) {
            pOpt->pfnProgress(RenamedTreeSize(pEnt->fdPeerDir, level.dstName.c_str()), 0);
        }
        return 0;
    }

    int OnPost(OLIBWALKENTRY *pEnt)
    {
        const int depth = pEnt->depth;
        Level &level = levels[depth];
        const struct stat &st = *pEnt->pst;
        const char *szDst = level.dst.c_str();
        orvacopy::SetSmbBits(pEnt->fdPeer, ORVASmbAttrGet(&st), szDst, LOG_ERR, ORVA_SRC, __LINE__);
        if (pOpt != nullptr && pOpt->fCopyACL != 0) {
            orvacopy::CopyAcl(pEnt->fdSelf, pEnt->fdPeer, level.src.c_str(), szDst, ORVA_SRC, __LINE__);
        }
        const orvacopy::At src = depth == 0 ? srcTop.At() : orvacopy::At{pEnt->fdDir, pEnt->szName, level.src.c_str()};
        const orvacopy::At dst =
            depth == 0 ? dstTop.At() : orvacopy::At{pEnt->fdPeerDir, level.dstName.c_str(), szDst};
        // A folder that stays in the source keeps its attribute data; one
        // copied into an existing folder leaves that folder's own alone.
        if (!(fMove && level.fExisted)) {
            const bool fMoveEA = fMove && !level.fKept && !pRun->fCancelled;
            if (orvacopy::EACopy(src, dst, pOpt, fMoveEA, srcType, dstType, fIndex) != 0) {
                ORVA_LOG("attribute data not whole at [%s]", szDst);
                ORVA_ERR_SET(ORVA_ERR_COPY_OTHER);
                Told(pOpt, level.src.c_str());
                pRun->fFailed = true;
                level.fKept = true;
                if (fStop && fMove) {
                    result = -1;
                }
            }
        }
        if (!fFat) {
            orvacopy::SetOwner(pEnt->fdPeer, &st, pOpt, ORVA_SRC, __LINE__);
        }
        const struct timespec times[2] = {{st.st_atime, 0}, {st.st_mtime, 0}};
        if (futimens(pEnt->fdPeer, times) != 0) {
            ORVA_LOG("utime(2) error filename:%s", szDst);
        }
        orvacopy::SetTime4(pEnt->fdPeer, szDst, &st, ORVA_SRC, __LINE__);

        // A cancelled move keeps what is left of its source, and a folder
        // holds what stays.
        if (fMove && !level.fExisted && !level.fKept && !pRun->fCancelled) {
            const int rc = depth == 0 ? RemoveTop(srcTop, st) : unlinkat(pEnt->fdDir, pEnt->szName, AT_REMOVEDIR);
            if (rc != 0 && errno != ENOENT && errno != EBUSY) {
                ORVA_LOG("failed to remove(%s), reason=[(%d)%m]", level.src.c_str(), errno);
            }
        }
        if (depth > 0) {
            if (level.fKept || level.fExisted || pRun->fCancelled) {
                levels[depth - 1].fKept = true;
            }
            ClearArchive(pEnt->fdDir);
        }
        levels.pop_back();
        return result != 0 ? OLIB_WALK_STOP : OLIB_WALK_ON;
    }

    static int Visit(void *pCtx, OLIBWALKENTRY *pEnt)
    {
        Copy *pCopy = static_cast<Copy *>(pCtx);
        switch (pEnt->kind) {
        case OLIB_WALK_ENTRY:
            return pCopy->OnEntry(pEnt);
        case OLIB_WALK_PRE:
            return pCopy->OnPre(pEnt);
        case OLIB_WALK_POST:
            return pCopy->OnPost(pEnt);
        default:
            return pCopy->OnFail(pEnt);
        }
    }
};

}  // namespace

namespace orvacopy {

int DirCopy(const char *szSrc, const char *szDst, const ORVACOPYOPT *pOpt, int srcType, int dstType, int fIndex,
            Run *pRun)
{
    ORVA_CHECK_ARG_QUIET(szSrc != nullptr && szDst != nullptr, -1);
    const bool fMove = pOpt != nullptr && pOpt->fMove != 0;
    const bool fFat = dstType == ORVA_FS_VFAT;
    const Top srcTop(szSrc);
    // The destination as the caller named it: a rename's, and the copy's
    // unless a FAT volume needs another name.
    std::optional<Top> named;
    if (fMove || !fFat) {
        named.emplace(szDst);
    }
    if (fMove) {
        int rc = MoveByRename(srcTop, *named, pOpt, srcType, dstType, fIndex);
        if (rc <= 0) {
            return rc;
        }
    }
    // The call's source is opened once, in its folder; the times kept are
    // those the folder had before anything was taken out of it.
    const int fdSrc = openat(srcTop.fdUp, srcTop.name.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (fdSrc < 0) {
        OpenFailed(errno, szSrc);
        Told(pOpt, szSrc);
        return -1;
    }
    char szDstBuf[kPath];
    std::optional<Top> fat;
    if (fFat) {
        if (ORVACopyStrReplaceFATReservedChar(szDst, szDstBuf, sizeof(szDstBuf)) != 0) {
            ORVA_LOG("failed to replace FAT filename=[%s], reason=[0x%04X]", szDst, OLIBCErrGet());
            ORVA_ERR_SET(ORVA_ERR_COPY_OTHER);
            close(fdSrc);
            return -1;
        }
        fat.emplace(szDstBuf);
    }
    const Top &dstTop = fFat ? *fat : *named;
    Copy copy{pOpt, srcType, dstType, fIndex, pRun, fMove, pOpt != nullptr && pOpt->fStopOnError != 0,
              pOpt != nullptr && pOpt->fOverwrite != 0, fFat, srcTop, dstTop, szSrc, dstTop.szPath, {}, {}, 0};
    (void)OLIBCFileWalkTree(fdSrc, Copy::Visit, &copy);
    close(fdSrc);
    return copy.result;
}

}  // namespace orvacopy

extern "C" int ORVACopyIDirCopy(const char *szSrc, const char *szDst, const ORVACOPYOPT *pOpt, int srcType,
                                int dstType, int fIndex)
{
    orvacopy::Run run;
    return orvacopy::DirCopy(szSrc, szDst, pOpt, srcType, dstType, fIndex, &run);
}
