#ifndef ORVA_EA_COPY_INTERNAL_H
#define ORVA_EA_COPY_INTERNAL_H

#include <endian.h>
#include <stdint.h>
#include <string.h>
#include <sys/types.h>
#include <syslog.h>

// AppleDouble header: magic, version, 16-byte filler, u16 count at 24;
// 12-byte descriptors {id, offset, length} from 26; big-endian.
#define EA_AD_HEADER_SIZE   26
#define EA_AD_DESC_SIZE     12
#define EA_AD_VERSION_1     0x00010000u
#define EA_AD_VERSION_2     0x00020000u
#define EA_AD_ID_RESOURCE   2
#define EA_AD_ID_FINDER     9
#define EA_AD_FINDER_SIZE   32
#define EA_AD_PIECE         16384

// Where the AFP server's 13-descriptor resource stream keeps its data.
#define EA_AD_AFP_FINDER_OFF    653
#define EA_AD_AFP_RESOURCE_OFF  741
// Version 1 data: at 557 in the five-entry form, at 182 after 13
// descriptors of a side file.
#define EA_AD_V1_DATA_OFF       557
#define EA_AD_V1_SIDE_DATA_OFF  182

static inline uint32_t EAGetBE32(const unsigned char *pb)
{
    uint32_t v;
    memcpy(&v, pb, 4);
    return be32toh(v);
}

static inline void EAPutBE32(unsigned char *pb, uint32_t v)
{
    v = htobe32(v);
    memcpy(pb, &v, 4);
}

// Result of a failed read or write, by errno: -13 EIO, -9 ENOSPC (writes
// only), else -5.
int EAIResultOfErrno(int err, int fWrite);

// A name in a held folder: what the attribute calls act on. szPath is the
// entry's full path, for messages only. Open() takes the folder of a full
// path by its name, once (held until the end).
struct EAName {
    int fd = -1;
    const char *szName = "";
    const char *szPath = "";
    bool fOwnFd = false;
    EAName() = default;
    EAName(int fdDir, const char *szN, const char *szP) : fd(fdDir), szName(szN), szPath(szP) {}
    EAName(const EAName &) = delete;
    EAName &operator=(const EAName &) = delete;
    ~EAName();
    int Open(const char *szFull);
};

// Opens folder szName of fdDir, never through a link, never waiting on a
// FIFO. A descriptor or -1.
int EAIOpenDirAt(int fdDir, const char *szName);

// Copies regular file src over dst in-process, as "cp -f" would but
// without following a link at either end: a source that is not a regular
// file is skipped with a log line; the destination is opened as
// EAIOpenDest does, a new file with nothing before it getting the source's
// permission bits (no set-id bits). mode (not -1): the destination's mode
// afterwards, set on the file written. A partial destination is removed.
// 0 copied, 1 nothing to copy (source missing or skipped), or -1 with
// errno telling why.
int EAICopyFile(const EAName &src, const EAName &dst, int mode = -1);

// Moves regular file src to dst ("mv -f" without following links): a
// rename between the held folders, or across volumes a copy and the
// removal of the source. mode (not -1): then set on the file moved when it
// has one name. 0 or -1.
int EAIMoveFile(const EAName &src, const EAName &dst, int mode = -1);

// Removes szName of fdDir as "rm -rf" does, never following a link (a link
// is removed itself). A missing name is no error. 0 or -1.
int EAIRemoveTree(int fdDir, const char *szName);

// Opens dst for writing, not emptied, never writing into what another
// account put in the open "@eaDir": a regular file of root's (the caller's)
// with one name as it stands; anything else (a link, a FIFO, another's
// file, a hard link) is removed as an entry and a new file of root's made
// in its place (0600), never written through. A replaced regular file of
// one name hands its owner, group and permission bits (no set-id bits) on
// to the new one, so a user's attribute file stays his. *pfBare (may be
// null): 1 when the file is new with nothing to take them from. -1 with
// errno on failure (a folder at the name among others).
int EAIOpenDest(const EAName &dst, int *pfBare = nullptr);

// Outcome of EAICopyRange: rc 0 or a negative result; on failure err is
// the errno (0 for a short transfer), fWrite tells which side failed.
struct EARange {
    int rc;
    int err;
    bool fWrite;
    long cRead;
    long cToRead;
    uint64_t cbDone;
};

// Copies cb bytes from offSrc of fdSrc to offDst of fdDst in pieces of at
// most 16384 bytes. fShortIsEnd: a read of fewer bytes than asked ends the
// copy early (else it fails: -13 for EIO, -5).
EARange EAICopyRange(int fdSrc, uint64_t offSrc, int fdDst, uint64_t offDst, uint64_t cb, bool fShortIsEnd);

// Opens a conversion's source (links and non-regular files skipped with a
// log line) and destination (EAIOpenDest). 1 with both descriptors; 0 when
// there is nothing to do (source missing or skipped); -2 when either cannot
// be opened (szFunc non-NULL: logged as that function); -1 when both name
// one file.
int EAIOpenPair(const EAName &src, const EAName &dst, const char *szFunc, int *pfdSrc, int *pfdDst);

// EACopyAdouble and its two versions on held names.
int EAICopyAdouble(const EAName &src, const EAName &dst, int mode);
int EAICopyAdoubleV1(const EAName &src, const EAName &dst, int mode);
int EAICopyAdoubleV2(const EAName &src, const EAName &dst, int mode);

// Ends a conversion: cuts the destination at cbEnd and gives it mode 0777
// (-13 EIO or -14 when that fails; a failed cut -13, -9 or -5).
int EAIFinishDest(int fdDst, uint64_t cbEnd);

// Logs "<file>:<line>(<function>) <text>" at error priority.
#define EA_LOG_FN(szFn, fmt, ...) \
    syslog(LOG_ERR, "%s:%d(%s) " fmt, ORVA_SRC, __LINE__, szFn __VA_OPT__(,) __VA_ARGS__)

// Runs the folder-ACL tool on the folder open on fd (a "/proc/self/fd/N"
// name it inherits). 0, or -1 when it cannot be started.
int EAIApplyDirAcl(int fd);

// Makes szName 0777 in the folder open on fdParent as effective root and
// opens it, checked to be a folder of root's: *pfMade 1. An existing real
// folder of root's is opened as it stands (*pfMade 0) when fTakeExisting;
// a link, a FIFO, a non-folder or another account's folder is never used.
// A descriptor, or -1 with the error record set (0x3C00).
int EAIMakeDirAt(int fdParent, const char *szName, bool fTakeExisting, int *pfMade);

// EAPrepareDestPath for an entry held by its folder: "@eaDir" (and in
// mode 0 the per-file folder, made anew) opened into *pfdEa (and
// *pfdFolder). 0 or -1.
int EAIPrepareDest(int mode, const EAName &entry, int *pfdEa, int *pfdFolder);

// ORVAEAUpgrade for an entry held by its folder.
int EAIUpgrade(const EAName &entry, const char *szStream);

// EARemoveSourceStream for an entry held by its folder.
void EAIRemoveSourceStream(const EAName &entry, int fRemoveFolder);

// EARemoveEADir of folder szName of fdDir (szWhere its path): removed when
// nothing but a regular ".cover" is in it. 0 removed, -1 otherwise.
int EAIRemoveBareDirAt(int fdDir, const char *szName, const char *szWhere);

// EASetArchiveBit of szName in the folder open on fdDir.
int EAISetArchiveBitAt(int fdDir, const char *szName);

// ORVAEACopy of an entry held by its folder; *pfWhole: all of the
// source's data is at the destination (or it has none). The result the
// path form answers.
int EAICopy(const EAName &src, const EAName &dst, int fMove, int withFolder, int srcType, int dstType,
            int fFileIndex, int fMediaIndex, bool *pfWhole);

// One removal step of an entry's data in a layout mode (0 per-file
// folder, 1 the flat streams). 0 or -1.
int EAIRemoveStep(const EAName &entry, int mode);

// Writes all cb bytes at off: 0, or -13, -9 or -5 with errno set.
int EAIWriteAt(int fd, const void *pv, size_t cb, uint64_t off);
#endif
