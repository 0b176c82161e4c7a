/*
 * Runs busybox find with sed -i over a set of folders, then checks the edited files and pushes
 * them to disk. When the caller supplies a function for the expected result, the matching files
 * are read into memory before sed starts, since that copy is the only source for a later restore.
 * After sed, a file that holds neither its old text nor the expected one gets the old text back,
 * and the call fails. The folder trees are synced only once the command and this check have both
 * passed.
 */
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <stddef.h>
#include <string.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "web_internal.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/proc.h"

namespace {

bool SyncFd(int fd, const std::string &path)
{
    if (fsync(fd) != 0) {
        ORVA_LOG("fsync(%s) failed. errno=%d/%m", path.c_str(), errno);
        return false;
    }
    return true;
}

// sed renames its output over each file without syncing it: the files find
// picks (regular files, links not followed) and the folders holding them
// are synced, so that nothing written after the edit can outlive it on a
// power cut.
bool SyncTree(int fdDir, const std::string &path, const char *szName)
{
    // On success the stream owns fdDir and closedir() closes it; only when this call fails must
    // the descriptor be closed by hand.
    DIR *pDir = fdopendir(fdDir);
    if (pDir == nullptr) {
        ORVA_LOG("opendir(%s) failed. errno=%d/%m", path.c_str(), errno);
        close(fdDir);
        return false;
    }
    bool fOk = true;
    while (struct dirent *pEnt = readdir(pDir)) {
        if (strcmp(pEnt->d_name, ".") == 0 || strcmp(pEnt->d_name, "..") == 0) {
            continue;
        }
        const std::string child = path + "/" + pEnt->d_name;
        struct stat st;
        if (fstatat(dirfd(pDir), pEnt->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;  // gone since find saw it
        }
        const bool fDir = S_ISDIR(st.st_mode);
        // The name pattern filters files only: a folder is entered whatever its name, just as find
        // descends past "-name".
        if (!fDir && !(S_ISREG(st.st_mode) && (szName == nullptr || fnmatch(szName, pEnt->d_name, 0) == 0))) {
            continue;
        }
        // The entry may have been swapped since fstatat(): O_NOFOLLOW refuses a link, and
        // O_NONBLOCK keeps a FIFO from blocking the open.
        const int fd = openat(dirfd(pDir), pEnt->d_name,
                              O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | (fDir ? O_DIRECTORY : 0));
        if (fd < 0) {
            ORVA_LOG("open(%s) failed. errno=%d/%m", child.c_str(), errno);
            fOk = false;
            continue;
        }
        if (fDir) {
            // The call stands left of && so that an earlier failure does not skip it. SyncTree()
            // closes fd itself, unlike SyncFd().
            fOk = SyncTree(fd, child, szName) && fOk;
        } else {
            fOk = SyncFd(fd, child) && fOk;
            close(fd);
        }
    }
    // The folder comes after its entries: sed's rename lives in the folder, so syncing the files
    // alone would not make it last.
    fOk = SyncFd(dirfd(pDir), path + "/") && fOk;
    closedir(pDir);
    return fOk;
}

// The whole text of a regular file (no link followed, no FIFO waited on).
bool ReadText(const std::string &path, std::string *pText)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat st;
    bool fOk = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    pText->clear();
    char rgb[8192];
    ssize_t cb = 0;
    // End of file ends the loop with fOk still true; an interrupted read is retried, and another
    // error ends it with false, leaving partial text the caller must not use.
    while (fOk && (cb = read(fd, rgb, sizeof(rgb))) != 0) {
        if (cb > 0) {
            pText->append(rgb, static_cast<size_t>(cb));
        } else {
            fOk = errno == EINTR;
        }
    }
    close(fd);
    return fOk;
}

// The files find picks below path (regular ones matching szName, links not
// followed), with their texts.
void ReadTree(const std::string &path, const char *szName, std::vector<std::pair<std::string, std::string>> *pTexts)
{
    DIR *pDir = opendir(path.c_str());
    if (pDir == nullptr) {
        return;
    }
    while (struct dirent *pEnt = readdir(pDir)) {
        if (strcmp(pEnt->d_name, ".") == 0 || strcmp(pEnt->d_name, "..") == 0) {
            continue;
        }
        const std::string child = path + "/" + pEnt->d_name;
        struct stat st;
        if (fstatat(dirfd(pDir), pEnt->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        std::string text;
        if (S_ISDIR(st.st_mode)) {
            ReadTree(child, szName, pTexts);
        } else if (S_ISREG(st.st_mode) && (szName == nullptr || fnmatch(szName, pEnt->d_name, 0) == 0) &&
                   ReadText(child, &text)) {
            pTexts->emplace_back(child, std::move(text));
        }
    }
    closedir(pDir);
}

// Puts a file's text back through the safe rewrite, its owner and mode kept.
bool PutBack(const std::string &path, const std::string &text)
{
    OLIBFILEREWRITE rw;
    if (OLIBCFileRewriteBegin(&rw, path.c_str(), nullptr) != 0) {
        return false;
    }
    if (fwrite(text.data(), 1, text.size(), rw.fpOut) != text.size()) {
        OLIBCFileRewriteAbort(&rw);
        return false;
    }
    return OLIBCFileRewriteCommit(&rw) == 0;
}

}  // namespace

// Returns 0 only if the edit, the check and the syncs all succeed, otherwise -1. A null szName
// selects every regular file, and an empty fnResult turns the text check off.
int UPDTIBusyboxFindSed(const char *const *rgszDirs, int nDirs, const char *szName, const char *szExpr,
                        const UPDTISEDRESULT &fnResult)
{
    if (rgszDirs == nullptr || nDirs <= 0 || szExpr == nullptr) {
        return -1;
    }
    std::vector<std::pair<std::string, std::string>> before;
    if (fnResult) {
        for (int i = 0; i < nDirs; i++) {
            ReadTree(rgszDirs[i], szName, &before);
        }
    }
    std::vector<const char *> argv = {UPDT_BUSYBOX, "find"};
    argv.insert(argv.end(), rgszDirs, rgszDirs + nDirs);
    argv.insert(argv.end(), {"-type", "f"});
    if (szName != nullptr) {
        argv.insert(argv.end(), {"-name", szName});
    }
    // With ";" find's status ignores the command's; with "+" a sed that
    // fails makes find fail.
    argv.insert(argv.end(), {"-exec", "sed", "-i", szExpr, "{}", "+", nullptr});
    bool fOk = OLIBCProcExecv(UPDT_BUSYBOX, const_cast<char *const *>(argv.data()), 1) == 0;
    // Runs even when the command failed, since sed may have changed some files before that.
    for (const auto &[path, text] : before) {
        std::string now;
        // For "a=old\n" with "s/old/new/g", both "a=old\n" and "a=new\n" pass, while a cut "a=n"
        // is put back. A file that cannot be read now is passed over.
        if (!ReadText(path, &now) || now == text || now == fnResult(text)) {
            continue;
        }
        if (PutBack(path, text)) {
            ORVA_LOG("sed lost text of %s, put back", path.c_str());
        } else {
            ORVA_LOG("sed lost text of %s, cannot put it back [0x%04X]", path.c_str(), OLIBCErrGet());
        }
        // Fails even after a good restore, because the edit is still not made in that file.
        fOk = false;
    }
    if (!fOk) {
        return -1;
    }
    for (int i = 0; i < nDirs; i++) {
        const int fd = open(rgszDirs[i], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            ORVA_LOG("open(%s) failed. errno=%d/%m", rgszDirs[i], errno);
            fOk = false;
            continue;
        }
        fOk = SyncTree(fd, rgszDirs[i], szName) && fOk;
    }
    return fOk ? 0 : -1;
}
