#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "copy_internal.h"
#include "orva/ea.h"
#include "orva/errcheck.h"
#include "orva/fs.h"
#include "orva/ownfile.h"

namespace {

using orvacopy::kPath;
using orvacopy::Record;
using orvacopy::Taken;

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

std::string ParentRel(const std::string &rel)
{
    const size_t slash = rel.rfind('/');
    return slash == std::string::npos ? std::string() : rel.substr(0, slash);
}

std::string BaseRel(const std::string &rel)
{
    const size_t slash = rel.rfind('/');
    return slash == std::string::npos ? rel : rel.substr(slash + 1);
}

// A folder below a held top, reached a component at a time and never
// through a link; on the source side each folder must be the one the copy
// read (pFolders: srcRel -> its record). The last one stays open.
class Below {
public:
    Below(int fdTop, const std::map<std::string, const Taken *> *pFolders) : m_fdTop(fdTop), m_pFolders(pFolders) {}
    ~Below() { Close(); }
    Below(const Below &) = delete;
    Below &operator=(const Below &) = delete;

    int Open(const std::string &rel)
    {
        if (rel.empty()) {
            return m_fdTop;
        }
        if (m_fd >= 0 && rel == m_rel) {
            return m_fd;
        }
        Close();
        int fd = m_fdTop;
        std::string walked;
        for (size_t start = 0; start <= rel.size();) {
            size_t end = rel.find('/', start);
            if (end == std::string::npos) {
                end = rel.size();
            }
            const std::string name = rel.substr(start, end - start);
            walked = walked.empty() ? name : walked + "/" + name;
            const int fdNext = openat(fd, name.c_str(), kDirFlags);
            if (fd != m_fdTop) {
                close(fd);
            }
            if (fdNext < 0) {
                return -1;
            }
            fd = fdNext;
            if (m_pFolders != nullptr) {
                const auto it = m_pFolders->find(walked);
                struct stat st;
                if (it == m_pFolders->end() || fstat(fd, &st) != 0 || st.st_dev != it->second->stSrc.st_dev ||
                    st.st_ino != it->second->stSrc.st_ino) {
                    close(fd);
                    return -1;
                }
            }
            start = end + 1;
        }
        m_fd = fd;
        m_rel = rel;
        return fd;
    }

private:
    void Close()
    {
        if (m_fd >= 0) {
            close(m_fd);
        }
        m_fd = -1;
    }
    int m_fdTop;
    const std::map<std::string, const Taken *> *m_pFolders;
    int m_fd = -1;
    std::string m_rel;
};


// The last component of the attribute-data path of an entry named szName
// (mode, stream as EAPath and ORVAEADirPath take them), or "".
std::string EaName(int mode, const std::string &name, const char *szStream)
{
    char szBuf[kPath];
    const std::string path = "/d/" + name;
    const int rc = szStream != nullptr ? EAPath(mode, path.c_str(), szStream, szBuf, sizeof(szBuf))
                                       : ORVAEADirPath(mode, path.c_str(), szBuf, sizeof(szBuf));
    if (rc != 0) {
        return std::string();
    }
    const char *pSlash = strrchr(szBuf, '/');
    return pSlash != nullptr ? pSlash + 1 : szBuf;
}

// Between native volumes: each piece of the source entry's attribute data
// (its flat streams, the files of its per-file folder) goes where the copy
// holds the same bytes; what did not arrive stays. true when nothing stays.
// A piece goes as a moved file does: taken out of others' reach and proven
// the very piece compared, unchanged since (pAside: the call's).
bool EaGoneWhereArrived(int fdSrcDir, const std::string &srcName, int fdDstDir, const std::string &dstName,
                        OLIBFILEASIDE *pAside)
{
    const int fdSrcEa = openat(fdSrcDir, ORVA_EA_DIR, kDirFlags);
    if (fdSrcEa < 0) {
        return errno == ENOENT;
    }
    const int fdDstEa = openat(fdDstDir, ORVA_EA_DIR, kDirFlags);
    bool fAll = true;
    struct stat st;
    for (const char *szStream : {ORVA_EA_RESOURCE, ORVA_EA_STREAM}) {
        const std::string from = EaName(ORVA_EA_MODE_FLAT, srcName, szStream);
        const std::string to = EaName(ORVA_EA_MODE_FLAT, dstName, szStream);
        if (from.empty() || fstatat(fdSrcEa, from.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        if (fdDstEa < 0 || to.empty() || !orvacopy::SameBytes(fdSrcEa, from.c_str(), fdDstEa, to.c_str(), &st) ||
            OLIBCFileRemoveIfSame(fdSrcEa, from.c_str(), &st, pAside) != 0) {
            fAll = false;
        }
    }
    const std::string folderFrom = EaName(ORVA_EA_MODE_FOLDER, srcName, nullptr);
    const std::string folderTo = EaName(ORVA_EA_MODE_FOLDER, dstName, nullptr);
    const int fdFrom = folderFrom.empty() ? -1 : openat(fdSrcEa, folderFrom.c_str(), kDirFlags);
    if (fdFrom >= 0) {
        const int fdTo = fdDstEa < 0 || folderTo.empty() ? -1 : openat(fdDstEa, folderTo.c_str(), kDirFlags);
        const int fdList = dup(fdFrom);
        DIR *pDir = fdList < 0 ? nullptr : fdopendir(fdList);
        std::vector<std::string> names;
        while (pDir != nullptr) {
            struct dirent *pEnt = readdir(pDir);
            if (pEnt == nullptr) {
                break;
            }
            if (strcmp(pEnt->d_name, ".") != 0 && strcmp(pEnt->d_name, "..") != 0) {
                names.emplace_back(pEnt->d_name);
            }
        }
        if (pDir != nullptr) {
            closedir(pDir);
        } else if (fdList >= 0) {
            close(fdList);
        }
        for (const std::string &name : names) {
            struct stat stRead;
            if (fdTo < 0 || !orvacopy::SameBytes(fdFrom, name.c_str(), fdTo, name.c_str(), &stRead) ||
                OLIBCFileRemoveIfSame(fdFrom, name.c_str(), &stRead, pAside) != 0) {
                fAll = false;
            }
        }
        if (fdTo >= 0) {
            close(fdTo);
        }
        close(fdFrom);
        if (unlinkat(fdSrcEa, folderFrom.c_str(), AT_REMOVEDIR) != 0) {
            fAll = false;
        }
    }
    // The folder of attribute data goes once nothing is left in it.
    (void)unlinkat(fdSrcDir, ORVA_EA_DIR, AT_REMOVEDIR);
    close(fdSrcEa);
    if (fdDstEa >= 0) {
        close(fdDstEa);
    }
    return fAll;
}

}  // namespace

struct OrvaCopyTaken {
    Record rec;
};

namespace {

// Removes what rec says the copy took from szSrc, where it arrived at szDst
// (open at fdDst) and is unchanged since it was read. 0 or -1 (0x3900).
int RemoveTaken(const char *szSrc, const char *szDst, int fdDst, const Record &rec, bool fRecord)
{
    char szSrcUp[kPath], szSrcName[kPath], szDstUp[kPath], szDstName[kPath];
    int fdSrcUp = -1, fdTop = -1, fdDstUp = -1;
    orva::ScopeExit closeFds([&] {
        for (int fd : {fdSrcUp, fdTop, fdDstUp}) {
            if (fd >= 0) {
                close(fd);
            }
        }
    });
    struct stat st;
    if (!fRecord || orvacopy::ParentOf(szSrc, szSrcUp, sizeof(szSrcUp)) != 0 ||
        orvacopy::LastOf(szSrc, szSrcName, sizeof(szSrcName)) != 0 ||
        orvacopy::ParentOf(szDst, szDstUp, sizeof(szDstUp)) != 0 ||
        orvacopy::LastOf(szDst, szDstName, sizeof(szDstName)) != 0 ||
        (fdSrcUp = open(szSrcUp, kDirFlags)) < 0 || (fdTop = openat(fdSrcUp, szSrcName, kDirFlags)) < 0 ||
        fstat(fdTop, &st) != 0 || st.st_dev != rec.taken[0].stSrc.st_dev ||
        st.st_ino != rec.taken[0].stSrc.st_ino || (fdDstUp = open(szDstUp, kDirFlags)) < 0) {
        ORVA_LOG("%s is kept: not the folder copied, or no record of the copy", szSrc);
        ORVA_LOG("Failed to remove the dir which path =%s and type = [0]", szSrc);
        ORVA_ERR_SET(ORVA_ERR_COPY_RMDIR);
        return -1;
    }
    const int srcType = ORVAGetFSType(szSrc, 1);
    const int dstType = ORVAGetFSType(szDstUp, 1);
    std::map<std::string, const Taken *> folders;
    for (const Taken &t : rec.taken) {
        if (t.fDir) {
            folders[t.srcRel] = &t;
        }
    }
    OLIBFILEASIDE aside = OLIB_FILE_ASIDE_INIT;
    orva::ScopeExit endAside([&] { (void)OLIBCFileAsideEnd(&aside); });
    Below src(fdTop, &folders), dst(fdDst, nullptr);
    bool fKept = false;
    // The attribute data of a removed entry goes as in the direct move:
    // only what arrived at the copy leaves the source.
    auto eaMove = [&](int fdFrom, const std::string &srcRel, int fdToDir, const std::string &dstRel) {
        const std::string from = std::string(szSrc) + "/" + srcRel, to = std::string(szDst) + "/" + dstRel;
        const bool fAppleDouble = dstType == ORVA_FS_VFAT || dstType == ORVA_FS_NTFS;
        // Onto a side-file volume the data changes form: the direct move's
        // own conversion says what arrived.
        const bool fGone = fAppleDouble ? ORVAEACopyAt(fdFrom, BaseRel(srcRel).c_str(), from.c_str(), fdToDir,
                                                       BaseRel(dstRel).c_str(), to.c_str(), 1,
                                                       static_cast<int>(rec.eaOption), srcType, dstType, 0, 0) == 0
                                        : EaGoneWhereArrived(fdFrom, BaseRel(srcRel), fdToDir, BaseRel(dstRel), &aside);
        if (!fGone) {
            ORVA_LOG("%s: its attribute data that did not arrive is kept", from.c_str());
            fKept = true;
        }
    };
    // Last taken first: a folder's entries before the folder.
    for (size_t i = rec.taken.size(); i-- > 1;) {
        const Taken &t = rec.taken[i];
        const std::string srcPath = std::string(szSrc) + "/" + t.srcRel;
        const int fdDir = src.Open(ParentRel(t.srcRel));
        if (fdDir < 0) {
            ORVA_LOG("%s is kept: its folder is not the one copied", srcPath.c_str());
            fKept = true;
            continue;
        }
        const std::string base = BaseRel(t.srcRel);
        if (t.fDir) {
            if (fstatat(fdDir, base.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_dev != t.stSrc.st_dev ||
                st.st_ino != t.stSrc.st_ino || unlinkat(fdDir, base.c_str(), AT_REMOVEDIR) != 0) {
                fKept = true;  // it holds what stays, or is no longer the folder copied
                continue;
            }
            const int fdDstDir = dst.Open(ParentRel(t.dstRel));
            if (fdDstDir >= 0) {
                eaMove(fdDir, t.srcRel, fdDstDir, t.dstRel);
            }
            continue;
        }
        const int fdDstDir = dst.Open(ParentRel(t.dstRel));
        struct stat stCopy;
        const bool fArrived = fdDstDir >= 0 && t.inoCopy != 0 &&
                              fstatat(fdDstDir, BaseRel(t.dstRel).c_str(), &stCopy, AT_SYMLINK_NOFOLLOW) == 0 &&
                              S_ISREG(stCopy.st_mode) && stCopy.st_ino == t.inoCopy &&
                              stCopy.st_size == t.stSrc.st_size;
        // Taken out of others' reach, proven the very file read and
        // unchanged, then removed; anything else stays (a file's other
        // names through the same aside still prove unchanged).
        const int rc = fArrived ? OLIBCFileRemoveIfSame(fdDir, base.c_str(), &t.stSrc, &aside) : 1;
        if (rc != 0) {
            if (rc < 0) {
                ORVA_LOG("Failed to remove %s, errno=%d/%m", srcPath.c_str(), errno);
            }
            ORVA_LOG("%s is kept: its copy is not whole", srcPath.c_str());
            fKept = true;
            continue;
        }
        eaMove(fdDir, t.srcRel, fdDstDir, t.dstRel);
    }
    // The top, once it holds nothing more, with its own attribute data.
    if (!fKept && fstatat(fdSrcUp, szSrcName, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        st.st_dev == rec.taken[0].stSrc.st_dev && st.st_ino == rec.taken[0].stSrc.st_ino &&
        unlinkat(fdSrcUp, szSrcName, AT_REMOVEDIR) == 0) {
        const bool fAppleDouble = dstType == ORVA_FS_VFAT || dstType == ORVA_FS_NTFS;
        const bool fGone = fAppleDouble ? ORVAEACopyAt(fdSrcUp, szSrcName, szSrc, fdDstUp, szDstName, szDst, 1,
                                                       static_cast<int>(rec.eaOption), srcType, dstType, 0, 0) == 0
                                        : EaGoneWhereArrived(fdSrcUp, szSrcName, fdDstUp, szDstName, &aside);
        if (!fGone) {
            ORVA_LOG("%s: its attribute data that did not arrive is kept", szSrc);
            fKept = true;
        }
    } else {
        fKept = true;
    }
    if (fKept) {
        ORVA_LOG("Failed to remove the dir which path =%s and type = [0]", szSrc);
        ORVA_ERR_SET(ORVA_ERR_COPY_RMDIR);
        return -1;
    }
    return 0;
}

}  // namespace

extern "C" int ORVACopyIRemoveMovedSource(const char *szSrc, const char *szDst, int fdDst, int fdTmp,
                                          const struct stat *pstStaged)
{
    ORVA_CHECK_ARG_QUIET(szSrc != nullptr && szDst != nullptr && pstStaged != nullptr, -1);
    Record rec;
    const bool fRecord = orvacopy::ReadRecord(fdTmp, pstStaged->st_ino, &rec);
    orvacopy::DropRecord(fdTmp, pstStaged->st_ino);
    return RemoveTaken(szSrc, szDst, fdDst, rec, fRecord);
}

extern "C" int ORVACopyIDirTake(const char *szSrc, const char *szDst, const ORVACOPYOPT *pOpt,
                                ORVACOPYTAKEN **ppTaken)
{
    ORVA_CHECK_ARG_QUIET(szSrc != nullptr && szDst != nullptr && ppTaken != nullptr, -1);
    *ppTaken = nullptr;
    OrvaCopyTaken *pTaken = new OrvaCopyTaken;
    pTaken->rec.eaOption = pOpt != nullptr ? pOpt->nEAOption : 0;
    // The destination is the caller's folder (root's): its touch starts
    // the clock.
    const int fdClock = open(szDst, kDirFlags);
    struct timespec start;
    const bool fClock = fdClock >= 0 && orvacopy::ClockStart(fdClock, &start);
    if (fdClock >= 0) {
        close(fdClock);
    }
    if (!fClock) {
        ORVA_LOG("the file clock of %s cannot be read", szDst);
        ORVA_ERR_SET(ORVA_ERR_COPY_OTHER);
        delete pTaken;
        return -1;
    }
    orvacopy::Run run;
    run.pTaken = &pTaken->rec.taken;
    const int rc = orvacopy::Directory(szSrc, szDst, pOpt, &run);
    orvacopy::Unproven(&pTaken->rec, start, szSrc);
    if (rc != 0 || run.fCancelled || run.fFailed || pTaken->rec.taken.empty()) {
        if (rc == 0) {
            ORVA_ERR_SET(run.fCancelled ? ORVA_ERR_COPY_CANCELLED : ORVA_ERR_COPY_SHORT_WRITE);
        }
        delete pTaken;
        return -1;
    }
    *ppTaken = pTaken;
    return 0;
}

extern "C" int ORVACopyIRemoveTaken(const char *szSrc, const char *szDst, const ORVACOPYTAKEN *pTaken)
{
    ORVA_CHECK_ARG_QUIET(szSrc != nullptr && szDst != nullptr && pTaken != nullptr, -1);
    const int fdDst = open(szDst, kDirFlags);
    struct stat st;
    if (fdDst < 0 || fstat(fdDst, &st) != 0 || st.st_ino != pTaken->rec.taken[0].inoCopy) {
        if (fdDst >= 0) {
            close(fdDst);
        }
        ORVA_LOG("%s is kept: its copy is not at %s", szSrc, szDst);
        ORVA_ERR_SET(ORVA_ERR_COPY_RMDIR);
        return -1;
    }
    const int rc = RemoveTaken(szSrc, szDst, fdDst, pTaken->rec, true);
    close(fdDst);
    return rc;
}

extern "C" void ORVACopyITakenFree(ORVACOPYTAKEN *pTaken)
{
    delete pTaken;
}

