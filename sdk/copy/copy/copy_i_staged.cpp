// The staged move: the copy into root's "@tmp" with the record of what it
// took, the move of that copy into place, and the removal of exactly those
// source entries that arrived and are unchanged since they were read.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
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
#include "orva/share.h"
#include "orva/unicode.h"

namespace {

using orvacopy::kPath;
using orvacopy::Record;
using orvacopy::Taken;

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
constexpr char kMagic[8] = {'O', 'R', 'V', 'A', 'M', 'O', 'V', '1'};

// The record of a staged copy: a file of root's alone in root's "@tmp",
// named by the staged folder's inode, so that it belongs to that very copy
// however its name is used meanwhile. The staged folder itself may be the
// source owner's, who could change anything kept inside it.
std::string RecordName(ino_t inoStaged)
{
    return ".orvamove." + std::to_string(static_cast<unsigned long long>(inoStaged));
}


void PutU64(std::string *pOut, uint64_t v)
{
    for (int i = 0; i < 8; i++) {
        pOut->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
}

bool GetU64(const std::string &in, size_t *pPos, uint64_t *pV)
{
    if (in.size() - *pPos < 8) {
        return false;
    }
    uint64_t v = 0;
    for (int i = 0; i < 8; i++) {
        v |= static_cast<uint64_t>(static_cast<unsigned char>(in[*pPos + i])) << (8 * i);
    }
    *pPos += 8;
    *pV = v;
    return true;
}

void PutStat(std::string *pOut, const struct stat &st)
{
    PutU64(pOut, st.st_dev);
    PutU64(pOut, st.st_ino);
    PutU64(pOut, st.st_mode);
    PutU64(pOut, st.st_nlink);
    PutU64(pOut, static_cast<uint64_t>(st.st_size));
    PutU64(pOut, static_cast<uint64_t>(st.st_mtim.tv_sec));
    PutU64(pOut, static_cast<uint64_t>(st.st_mtim.tv_nsec));
    PutU64(pOut, static_cast<uint64_t>(st.st_ctim.tv_sec));
    PutU64(pOut, static_cast<uint64_t>(st.st_ctim.tv_nsec));
}

bool GetStat(const std::string &in, size_t *pPos, struct stat *pSt)
{
    uint64_t v[9];
    for (uint64_t &x : v) {
        if (!GetU64(in, pPos, &x)) {
            return false;
        }
    }
    memset(pSt, 0, sizeof(*pSt));
    pSt->st_dev = static_cast<dev_t>(v[0]);
    pSt->st_ino = static_cast<ino_t>(v[1]);
    pSt->st_mode = static_cast<mode_t>(v[2]);
    pSt->st_nlink = static_cast<nlink_t>(v[3]);
    pSt->st_size = static_cast<off_t>(v[4]);
    pSt->st_mtim.tv_sec = static_cast<time_t>(v[5]);
    pSt->st_mtim.tv_nsec = static_cast<long>(v[6]);
    pSt->st_ctim.tv_sec = static_cast<time_t>(v[7]);
    pSt->st_ctim.tv_nsec = static_cast<long>(v[8]);
    return true;
}

void PutText(std::string *pOut, const std::string &text)
{
    PutU64(pOut, text.size());
    pOut->append(text);
}

bool GetText(const std::string &in, size_t *pPos, std::string *pText)
{
    uint64_t cb;
    if (!GetU64(in, pPos, &cb) || in.size() - *pPos < cb) {
        return false;
    }
    pText->assign(in, *pPos, cb);
    *pPos += cb;
    return true;
}

}  // namespace

namespace orvacopy {

// Writes the record of the staged folder inoStaged into fdTmp: an old one
// of root's goes first; anything else at the name refuses it. 0 or -1.
int WriteRecord(int fdTmp, ino_t inoStaged, const Record &rec)
{
    std::string out(kMagic, sizeof(kMagic));
    PutU64(&out, rec.eaOption);
    PutU64(&out, rec.taken.size());
    for (const Taken &t : rec.taken) {
        out.push_back(t.fDir ? 'd' : 'f');
        PutText(&out, t.srcRel);
        PutText(&out, t.dstRel);
        PutStat(&out, t.stSrc);
        PutU64(&out, t.inoCopy);
    }
    // Written aside and renamed into place: a cut leaves the old record or
    // none, never half of one under its name.
    const std::string name = RecordName(inoStaged), tmp = name + ".new";
    for (const std::string &at : {name, tmp}) {
        struct stat st;
        if (fstatat(fdTmp, at.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            (!S_ISREG(st.st_mode) || st.st_uid != geteuid() || st.st_nlink != 1 ||
             unlinkat(fdTmp, at.c_str(), 0) != 0)) {
            ORVA_LOG("refused %s, not a record of root's", at.c_str());
            return -1;
        }
    }
    const int fd = openat(fdTmp, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        ORVA_LOG("Failed to write the record %s, errno=%d/%m", name.c_str(), errno);
        return -1;
    }
    const bool fOk = ORVACopyIWriteAll(fd, out.data(), out.size()) == static_cast<int64_t>(out.size()) &&
                     fsync(fd) == 0;
    if (close(fd) != 0 || !fOk || renameat2(fdTmp, tmp.c_str(), fdTmp, name.c_str(), RENAME_NOREPLACE) != 0 ||
        fsync(fdTmp) != 0) {
        ORVA_LOG("Failed to write the record %s, errno=%d/%m", name.c_str(), errno);
        (void)unlinkat(fdTmp, tmp.c_str(), 0);
        return -1;
    }
    return 0;
}

// Reads the record of the staged folder inoStaged: only root's own file.
bool ReadRecord(int fdTmp, ino_t inoStaged, Record *pRec)
{
    const std::string name = RecordName(inoStaged);
    const int fd = openat(fdTmp, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() || st.st_nlink != 1 ||
        (st.st_mode & 077) != 0) {
        if (fd >= 0) {
            close(fd);
        }
        return false;
    }
    std::string in;
    char buf[65536];
    ssize_t cb;
    while ((cb = read(fd, buf, sizeof(buf))) > 0) {
        in.append(buf, static_cast<size_t>(cb));
    }
    close(fd);
    size_t pos = sizeof(kMagic);
    uint64_t eaOption, count;
    if (cb != 0 || in.compare(0, sizeof(kMagic), std::string(kMagic, sizeof(kMagic))) != 0 ||
        !GetU64(in, &pos, &eaOption) || !GetU64(in, &pos, &count) || count == 0) {
        return false;
    }
    pRec->eaOption = static_cast<uint32_t>(eaOption);
    pRec->taken.clear();
    for (uint64_t i = 0; i < count; i++) {
        Taken t;
        uint64_t ino;
        if (pos >= in.size()) {
            return false;
        }
        t.fDir = in[pos++] == 'd';
        if (!GetText(in, &pos, &t.srcRel) || !GetText(in, &pos, &t.dstRel) || !GetStat(in, &pos, &t.stSrc) ||
            !GetU64(in, &pos, &ino)) {
            return false;
        }
        t.inoCopy = static_cast<ino_t>(ino);
        pRec->taken.push_back(std::move(t));
    }
    return pos == in.size() && pRec->taken[0].fDir && pRec->taken[0].srcRel.empty();
}

void DropRecord(int fdTmp, ino_t inoStaged)
{
    const std::string name = RecordName(inoStaged);
    if (unlinkat(fdTmp, name.c_str(), 0) != 0 && errno != ENOENT) {
        ORVA_LOG("Failed to remove the record %s, errno=%d/%m", name.c_str(), errno);
    }
}

namespace {

// Renames the entry szName of root's "@tmp" (fdTmp) aside as
// "<szName>.<seconds>[.<n>]", never over anything. 0 or -1.
int RenameAside(int fdTmp, const char *szName)
{
    const long now = static_cast<long>(time(nullptr));
    // A long name gives room for the suffix.
    const std::string base = std::string(szName).substr(0, NAME_MAX - 32);
    for (int n = 0; n < 1000; n++) {
        char szAside[NAME_MAX + 1];
        if (n == 0) {
            snprintf(szAside, sizeof(szAside), "%s.%ld", base.c_str(), now);
        } else {
            snprintf(szAside, sizeof(szAside), "%s.%ld.%d", base.c_str(), now, n);
        }
        if (renameat2(fdTmp, szName, fdTmp, szAside, RENAME_NOREPLACE) == 0) {
            ORVA_LOG("an earlier copy stays in @tmp as %s", szAside);
            return 0;
        }
        if (errno != EEXIST) {
            return -1;
        }
    }
    return -1;
}

// Moves the entries of the staged folder fdFrom into the folder fdTo that
// stood at the destination, never over a name there: a folder on both
// sides is merged in turn; a file whose name is taken counts as arrived
// only when the file there holds the same bytes (*pArrived: its copy's
// path -> the inode now standing for it; anything else stays staged).
// 0 when everything went, else 1.
int Merge(int fdFrom, int fdTo, const std::string &rel, std::map<std::string, ino_t> *pArrived, int depth)
{
    const int fdList = openat(fdFrom, ".", kDirFlags);
    DIR *pDir = fdList >= 0 ? fdopendir(fdList) : nullptr;
    if (pDir == nullptr) {
        if (fdList >= 0) {
            close(fdList);
        }
        return 1;
    }
    std::vector<std::string> names;
    while (struct dirent *pEnt = readdir(pDir)) {
        if (strcmp(pEnt->d_name, ".") != 0 && strcmp(pEnt->d_name, "..") != 0) {
            names.emplace_back(pEnt->d_name);
        }
    }
    closedir(pDir);
    int left = 0;
    for (const std::string &name : names) {
        const std::string path = rel.empty() ? name : rel + "/" + name;
        if (renameat2(fdFrom, name.c_str(), fdTo, name.c_str(), RENAME_NOREPLACE) == 0) {
            continue;
        }
        if (errno != EEXIST) {
            left = 1;
            continue;
        }
        struct stat stFrom, stTo, stRead;
        if (fstatat(fdFrom, name.c_str(), &stFrom, AT_SYMLINK_NOFOLLOW) != 0 ||
            fstatat(fdTo, name.c_str(), &stTo, AT_SYMLINK_NOFOLLOW) != 0) {
            left = 1;
        } else if (S_ISDIR(stFrom.st_mode) && S_ISDIR(stTo.st_mode) && depth < kPath / 2) {
            const int fdA = openat(fdFrom, name.c_str(), kDirFlags);
            const int fdB = openat(fdTo, name.c_str(), kDirFlags);
            if (fdA < 0 || fdB < 0 || Merge(fdA, fdB, path, pArrived, depth + 1) != 0 ||
                unlinkat(fdFrom, name.c_str(), AT_REMOVEDIR) != 0) {
                left = 1;
            }
            for (int fd : {fdA, fdB}) {
                if (fd >= 0) {
                    close(fd);
                }
            }
        } else if (S_ISREG(stFrom.st_mode) && S_ISREG(stTo.st_mode) &&
                   SameBytes(fdFrom, name.c_str(), fdTo, name.c_str(), &stRead)) {
            // The destination already holds these bytes: the staged copy
            // is no only copy.
            (*pArrived)[path] = stTo.st_ino;
            if (OLIBCFileRemoveIfSame(fdFrom, name.c_str(), &stRead, nullptr) != 0) {
                left = 1;
            }
        } else {
            left = 1;
        }
    }
    return left;
}

}  // namespace

}  // namespace orvacopy

bool orvacopy::ClockStart(int fd, struct timespec *pStart)
{
    struct stat st;
    if (fstat(fd, &st) != 0 || fchmod(fd, st.st_mode & 07777) != 0 || fstat(fd, &st) != 0) {
        return false;
    }
    const struct timespec first = st.st_ctim;
    // Whole seconds tick within 2500 waits of a millisecond.
    for (int i = 0; i < 2500; i++) {
        if (fchmod(fd, st.st_mode & 07777) != 0 || fstat(fd, &st) != 0) {
            return false;
        }
        if (st.st_ctim.tv_sec > first.tv_sec ||
            (st.st_ctim.tv_sec == first.tv_sec && st.st_ctim.tv_nsec > first.tv_nsec)) {
            *pStart = st.st_ctim;
            return true;
        }
        const struct timespec pause = {0, 1000000};
        nanosleep(&pause, nullptr);
    }
    return false;
}

void orvacopy::Unproven(Record *pRec, const struct timespec &start, const char *szSrc)
{
    for (Taken &t : pRec->taken) {
        const struct timespec &c = t.stSrc.st_ctim;
        if (!t.fDir && (c.tv_sec > start.tv_sec || (c.tv_sec == start.tv_sec && c.tv_nsec >= start.tv_nsec))) {
            ORVA_LOG("%s/%s changed while it was copied: a move keeps it", szSrc, t.srcRel.c_str());
            t.inoCopy = 0;
        }
    }
}

std::string orvacopy::Written::Key(const char *szName)
{
    // FAT compares names upper-cased, every letter, and drops their
    // trailing dots and spaces.
    std::string key(szName);
    while (!key.empty() && (key.back() == '.' || key.back() == ' ')) {
        key.pop_back();
    }
    const int cb = OLIBCUnicodeUTF8StrUpper(key.c_str(), nullptr, 0);
    if (cb >= 0) {
        std::string upper(static_cast<size_t>(cb) + 1, '\0');
        if (OLIBCUnicodeUTF8StrUpper(key.c_str(), upper.data(), cb + 1) == cb) {
            upper.resize(static_cast<size_t>(cb));
            return upper;
        }
    }
    for (char &c : key) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return key;
}

namespace orvacopy {

int Stage(const char *szSrc, const char *szStaged, int fdTmp, const char *szName, const ORVACOPYOPT *pOpt, Run *pRun,
          struct stat *pstStaged)
{
    Record rec;
    rec.eaOption = pOpt != nullptr ? pOpt->nEAOption : 0;
    // Saves after the file clock's tick at the start are later than any
    // change time recorded before it.
    struct timespec start;
    if (!ClockStart(fdTmp, &start)) {
        ORVA_LOG("the file clock of %s cannot be read", szStaged);
        ORVA_ERR_SET(ORVA_ERR_COPY_TMP_PREPARE);
        return -1;
    }
    pRun->pTaken = &rec.taken;
    const int rc = Directory(szSrc, szStaged, pOpt, pRun);
    pRun->pTaken = nullptr;
    if (rc != 0) {
        return -1;
    }
    Unproven(&rec, start, szSrc);
    if (pRun->fCancelled) {
        ORVA_ERR_SET(ORVA_ERR_COPY_CANCELLED);
        return -1;
    }
    struct stat stTmp;
    int fdStaged = -1;
    if (pRun->fFailed || rec.taken.empty() || !rec.taken[0].fDir || fstat(fdTmp, &stTmp) != 0 ||
        (fdStaged = ShareTmpStagedOpen(fdTmp, szName, &stTmp, nullptr, pstStaged)) < 0 ||
        pstStaged->st_ino != rec.taken[0].inoCopy) {
        if (fdStaged >= 0) {
            close(fdStaged);
        }
        ORVA_ERR_SET(ORVA_ERR_COPY_SHORT_WRITE);
        return -1;
    }
    // The copy and its record are on disk before anything may rely on them.
    const bool fSynced = syncfs(fdStaged) == 0;
    close(fdStaged);
    if (!fSynced || orvacopy::WriteRecord(fdTmp, pstStaged->st_ino, rec) != 0) {
        ORVA_ERR_SET(ORVA_ERR_COPY_SHORT_WRITE);
        return -1;
    }
    return 0;
}

}  // namespace orvacopy

extern "C" int ORVACopyIDirStage(const char *szSrc, const char *szStaged, int fdTmp, const char *szName,
                                 const ORVACOPYOPT *pOpt, struct stat *pstStaged)
{
    ORVA_CHECK_ARG_QUIET(szSrc != nullptr && szStaged != nullptr && szName != nullptr && pstStaged != nullptr, -1);
    orvacopy::Run run;
    return orvacopy::Stage(szSrc, szStaged, fdTmp, szName, pOpt, &run, pstStaged);
}

extern "C" int ORVACopyIPlaceStaged(int fdTmp, const char *szName, const struct stat *pstTmp,
                                    const struct stat *pstStaged, int fdTo, const char *szTo, struct stat *pSt,
                                    int *pfMerged)
{
    ORVA_CHECK_ARG_QUIET(szName != nullptr && szTo != nullptr && pstTmp != nullptr && pstStaged != nullptr &&
                             pSt != nullptr && pfMerged != nullptr,
                         -1);
    *pfMerged = 0;
    struct stat st;
    if (fstatat(fdTo, szTo, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) {
            return -1;
        }
        const int fd = ShareTmpStagedPlace(fdTmp, szName, pstTmp, pstStaged, fdTo, szTo, pSt);
        if (fd >= 0 || (errno != EEXIST && errno != ENOTEMPTY)) {
            return fd;
        }
    }
    // A folder stands there already (the destination's own, or an earlier
    // run's copy whose source was partly removed): the copy goes in beside
    // what it holds, never over it.
    const int fdDst = openat(fdTo, szTo, kDirFlags);
    struct stat stStaged;
    const int fdStaged = fdDst < 0 ? -1 : ShareTmpStagedOpen(fdTmp, szName, pstTmp, pstStaged, &stStaged);
    if (fdDst < 0 || fdStaged < 0 || fstat(fdDst, pSt) != 0) {
        const int err = errno == ELOOP ? ENOTDIR : errno;
        for (int fd : {fdDst, fdStaged}) {
            if (fd >= 0) {
                close(fd);
            }
        }
        errno = err;
        return -1;
    }
    *pfMerged = 1;
    std::map<std::string, ino_t> arrived;
    const int left = orvacopy::Merge(fdStaged, fdDst, "", &arrived, 0);
    close(fdStaged);
    Record rec;
    if (orvacopy::ReadRecord(fdTmp, pstStaged->st_ino, &rec)) {
        for (Taken &t : rec.taken) {
            const auto it = arrived.find(t.dstRel);
            if (it != arrived.end() && !t.fDir) {
                t.inoCopy = it->second;
            }
        }
        if (orvacopy::WriteRecord(fdTmp, pstStaged->st_ino, rec) != 0) {
            orvacopy::DropRecord(fdTmp, pstStaged->st_ino);  // without it nothing of the source goes
        }
    }
    // What did not go may be the only copy of a version: it stays, out of
    // the way of the next staging.
    if (left == 0) {
        (void)unlinkat(fdTmp, szName, AT_REMOVEDIR);
    } else {
        ORVA_LOG("%s: what the destination already holds otherwise stays staged", szTo);
        if (orvacopy::RenameAside(fdTmp, szName) != 0) {
            ORVA_LOG("Failed to move %s aside in @tmp, errno=%d/%m", szName, errno);
        }
    }
    return fdDst;
}

extern "C" void ORVACopyIStagedRecordDrop(int fdTmp, const struct stat *pstStaged)
{
    if (pstStaged != nullptr) {
        orvacopy::DropRecord(fdTmp, pstStaged->st_ino);
    }
}

extern "C" int ORVACopyIStagedClear(int fdTmp, const char *szName, const char *szStaged)
{
    ORVA_CHECK_ARG_QUIET(szName != nullptr && szStaged != nullptr, -1);
    struct stat stTmp, st;
    Record rec;
    if (fstat(fdTmp, &stTmp) != 0) {
        return -1;
    }
    const int fd = ShareTmpStagedOpen(fdTmp, szName, &stTmp, nullptr, &st);
    if (fd >= 0) {
        close(fd);
        if (orvacopy::ReadRecord(fdTmp, st.st_ino, &rec)) {
            return orvacopy::RenameAside(fdTmp, szName);
        }
    }
    (void)SHAREIRemoveDir(szStaged, 0);
    return fstatat(fdTmp, szName, &st, AT_SYMLINK_NOFOLLOW) == 0 ? -1 : 0;
}
