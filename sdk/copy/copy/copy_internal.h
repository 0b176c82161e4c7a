#ifndef ORVA_COPY_INTERNAL_H
#define ORVA_COPY_INTERNAL_H

#include <fcntl.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/stat.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "orva/copy.h"
#include "orva/ownfile.h"

namespace orvacopy {

constexpr int kPath = 4096;
constexpr uint64_t kPass = 1048576;  // bytes per pass of the byte copy

// An entry a staged copy took: its path below the source's top and below
// the copy's (FAT-mapped), the source as it was looked at before it was
// read, and the copy's inode. A move removes only entries so recorded.
struct Taken {
    bool fDir = false;
    std::string srcRel, dstRel;
    struct stat stSrc;
    ino_t inoCopy = 0;
};

// The record of a staged copy: what it took ([0]: the top, then the
// copy's walk order) and the attribute-data option it copied with.
struct Record {
    uint32_t eaOption = 0;
    std::vector<Taken> taken;
};
// The record of the staged folder inoStaged, a file of root's alone in
// root's "@tmp" open at fdTmp, named by that inode (the staged folder may
// be the source owner's, who could change anything kept inside it). Write:
// an old one of root's goes first, anything else at the name refuses it
// (0 or -1); read: only root's own (true when whole).
int WriteRecord(int fdTmp, ino_t inoStaged, const Record &rec);
bool ReadRecord(int fdTmp, ino_t inoStaged, Record *pRec);
void DropRecord(int fdTmp, ino_t inoStaged);

// Waits for the file clock to tick past now, touching the folder open at fd
// (root's own), and gives the new tick: any change from then on has a
// change time of at least *pStart. false when the clock cannot be read.
bool ClockStart(int fd, struct timespec *pStart);
// Takes out of a record the files that changed at or after start (while
// they were copied, in a tick a later save could share): their copies
// stand, but the move keeps them.
void Unproven(Record *pRec, const struct timespec &start, const char *szSrc);

// What a tree copy has met so far; carried through the recursion so that a
// cancel or a failed entry anywhere is known to every level.
struct Run {
    bool fCancelled = false;  // pfnCancel answered non-zero
    bool fFailed = false;     // an entry failed (skipped without fStopOnError)
    bool fTopSteps = false;   // ORVACopyFile: its archive-bit clear and ACL inheritance on the top's copy
    std::vector<Taken> *pTaken = nullptr;  // the entries copied whole, when asked for
    OLIBFILEASIDE aside = OLIB_FILE_ASIDE_INIT;  // where a move's sources are removed through

    Run() = default;
    Run(const Run &) = delete;
    Run &operator=(const Run &) = delete;
    ~Run() { (void)OLIBCFileAsideEnd(&aside); }
};

// Names a tree copy wrote into one destination folder (kept where two
// source names can give one destination name: FAT, which ignores the case
// of every letter and drops trailing dots and spaces).
struct Written {
    std::unordered_set<std::string> names;
    static std::string Key(const char *szName);
    bool Has(const char *szName) const { return names.count(Key(szName)) != 0; }
    void Add(const char *szName) { names.insert(Key(szName)); }
};

// One side of an entry: its name in the folder open at fdDir (AT_FDCWD and
// the caller's path for a call's top), and its full path for messages.
struct At {
    int fdDir;
    const char *szName;
    const char *szPath;
};

// The file copy; fEntry: a tree entry (opened without following a link);
// pWritten: the destination folder's names written so far (or NULL).
int FileCopy(const At &src, const At &dst, const ORVACOPYOPT *pOpt, int srcType, int dstType, int fIndex,
             bool fEntry, Run *pRun, Written *pWritten);
// ORVACopyIFileCopy; fTopSteps: with ORVACopyFile's steps after a whole copy.
int TopFileCopy(const char *szSrc, const char *szDst, const ORVACOPYOPT *pOpt, int dstType, int fIndex,
                bool fTopSteps);
// The folder copy: its walk.
int DirCopy(const char *szSrc, const char *szDst, const ORVACOPYOPT *pOpt, int srcType, int dstType, int fIndex,
            Run *pRun);
// ORVACopyDirectory with the run kept.
int Directory(const char *szSrc, const char *szDst, const ORVACOPYOPT *pOpt, Run *pRun);

// ORVACopyIDirToTmp with the run kept; *pstStaged (when given) gets the
// staged copy's device and inode.
int DirToTmp(const char *szSrc, const char *szDst, const ORVACOPYOPT *pOpt, Run *pRun, struct stat *pstStaged);
// ORVACopyIDirFromTmp taking only the copy staged as pstStaged (device and
// inode; NULL: a folder on the staging folder's file system).
int DirFromTmp(const char *szSrc, const char *szDst, int fKeepSource, const struct stat *pstStaged);
// Staging: the whole copy of szSrc into szStaged (the folder szName in
// root's "@tmp" open at fdTmp) with the record of what it took kept beside
// it, root's own, for the move into place; *pstStaged gets the staged
// folder's status. 0, or -1 with the copy's code (the copy not whole, a
// cancel: -1 too).
int Stage(const char *szSrc, const char *szStaged, int fdTmp, const char *szName, const ORVACOPYOPT *pOpt,
          Run *pRun, struct stat *pstStaged);
// The last component of szPath (trailing "/" ignored) into szBuf.
int LastOf(const char *szPath, char *szBuf, size_t cbBuf);

// ORVAGetFSType of szPath; on failure logs and records the statfs errno's
// code (0x0600, 0x0300, nothing) and gives -1.
int FsType(const char *szPath, const char *szFile, int line);
// The parent folder of szPath (as dirname gives it) into szBuf.
int ParentOf(const char *szPath, char *szBuf, size_t cbBuf);

// Owner of a copy: the source's with fKeepOwner, else the defaults when
// root; logs failures (as the caller's file and line). fd may be an O_PATH
// descriptor: a link moved is given the owner itself.
void SetOwner(int fd, const struct stat *pSt, const ORVACOPYOPT *pOpt, const char *szFile, int line);
// Whether root may not hand the source entry pSt to the copy's owner: a
// file of someone else's (root's above all) that has another name besides
// the one in the tree, which is how a writer of the tree puts a file he
// may not read in reach of a copy. Such an entry is neither copied nor
// moved (recorded as ORVA_ERR_PERMISSION, told through pfnError).
bool NotTheirs(const struct stat *pSt, const ORVACOPYOPT *pOpt, int srcType, int dstType);
// The same for an existing destination file pDst that an overwrite would
// rewrite in place and give the copy's owner (that of pSrc when kept).
bool NotTheirsToRewrite(const struct stat *pDst, const struct stat *pSrc, const ORVACOPYOPT *pOpt, int dstType);
// The source's SMB bits onto fd, one request per bit; failures logged at prio.
void SetSmbBits(int fd, uint32_t bits, const char *szPath, int prio, const char *szFile, int line);
// The fourth time stamp of pSt onto the entry open at fd (szPath: for the
// message), when neither 0 nor -1.
void SetTime4(int fd, const char *szPath, const struct stat *pSt, const char *szFile, int line);
// The ACL tool run with szVerb on the nFd (1 or 2) entries open at rgFd,
// named "/proc/self/fd/N" and inherited for its run alone: never a name it
// would look up again in a tree others can write. As OLIBCProcExec.
int AclTool(const char *szVerb, const int *rgFd, int nFd);
// "orvaacltool -copy" from the entry open at fdSrc to that at fdDst (given
// to the tool as descriptors it inherits) with its failure logged.
void CopyAcl(int fdSrc, int fdDst, const char *szSrc, const char *szDst, const char *szFile, int line);
// The extended-attribute copy of an entry with the options' flags; fMove:
// moved rather than copied. 0 when whole, -1 when not.
int EACopy(const At &src, const At &dst, const ORVACOPYOPT *pOpt, bool fMove, int srcType, int dstType,
           int fIndex);
// Whether the regular files szA (in fdA) and szB (in fdB), opened without
// following a link, hold the same bytes; then *pstA is szA as read, for a
// removal to prove it unchanged since.
bool SameBytes(int fdA, const char *szA, int fdB, const char *szB, struct stat *pstA);
// "/proc/self/fd/N" of fd into szBuf (at least 32 bytes).
void FdPath(int fd, char *szBuf, size_t cbBuf);

// Device and inode of an existing folder equal to szDir or one of the
// folders above szPath (walking up by ".." from its deepest existing
// folder): 1 inside or equal, 0 not, -1 when szDir cannot be examined.
int IsAtOrBelow(const char *szPath, const struct stat *pDir);

}  // namespace orvacopy

#endif
