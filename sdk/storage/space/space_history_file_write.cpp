/*
 * Writes a time-stamped copy of the space map into the history folder, then thins the folder out.
 * WriteCopy builds the whole text first and commits the file only once all bytes are written;
 * Prune then removes the oldest copies. Pruning runs even when the copy failed, and its own
 * failures are only logged, so the return value speaks for the copy alone.
 */
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "orva/errcheck.h"
#include "orva/file.h"
#include "space_internal.h"

namespace {

constexpr char kHistoryDir[] = "/etc/space";
constexpr size_t kKeep = 20;

// Keeps the 20 newest copies (their names sort by time); anything that is
// not a regular file is left alone.
void Prune()
{
    int fdDir = orva::space::DirOpenExisting(kHistoryDir);
    // On success fdopendir takes over the descriptor and closedir releases both; only after a
    // failure must it be closed separately.
    DIR *pDir = fdDir >= 0 ? fdopendir(fdDir) : nullptr;
    if (pDir == nullptr) {
        ORVA_LOG("Failed to opendir '%s', errno=%m", kHistoryDir);
        if (fdDir >= 0) {
            close(fdDir);
        }
        return;
    }
    std::vector<std::string> names;
    while (struct dirent *e = readdir(pDir)) {
        struct stat st;
        // The prefix is 13 characters long, and a name that is nothing but the prefix is passed
        // over. Links are not followed, so a link with a matching name is not a regular file and
        // stays.
        if (strncmp(e->d_name, "space_history", 13) != 0 || strlen(e->d_name) <= 13 ||
            fstatat(dirfd(pDir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
            continue;
        }
        names.emplace_back(e->d_name);
    }
    // The stamp is zero-padded and runs from year to second, so text order is time order.
    std::sort(names.begin(), names.end());
    // Written as a sum because names.size() - kKeep would wrap around with fewer than 20 names.
    // With 23 names, i takes the values 0, 1 and 2, and the three oldest go.
    for (size_t i = 0; i + kKeep < names.size(); i++) {
        if (unlinkat(dirfd(pDir), names[i].c_str(), 0) != 0) {
            ORVA_LOG("Failed to remove %s/%s, errno=%m", kHistoryDir, names[i].c_str());
        }
    }
    closedir(pDir);
}

int WriteCopy(const ORVASPACEINFO *pList, time_t now)
{
    // Made with its mode whatever the umask, so the umask is left alone.
    if (orva::space::DirMake(kHistoryDir, 0700) != 0) {
        ORVA_LOG("Failed to mkdir : /etc/space , errno=%m");
        return -1;
    }
    struct tm tmNow;
    char szStamp[32];
    if (localtime_r(&now, &tmNow) == nullptr || strftime(szStamp, sizeof(szStamp), "%Y%m%d_%H%M%S", &tmNow) == 0) {
        return -1;
    }
    char szFile[128];
    snprintf(szFile, sizeof(szFile), "/etc/space/space_history_%s.xml", szStamp);
    std::string text;
    if (!orva::space::MapDocument(pList, true, &text)) {
        return -1;
    }
    OLIBFILEREWRITE rw;
    if (OLIBCFileRewriteBegin(&rw, szFile, nullptr) != 0) {
        ORVA_LOG("Failed to fopen %s, errno=%m", szFile);
        return -1;
    }
    if (fwrite(text.data(), 1, text.size(), rw.fpOut) != text.size()) {
        ORVA_LOG("Failed to fopen %s, errno=%m", szFile);
        OLIBCFileRewriteAbort(&rw);
        return -1;
    }
    // Copied before the commit so that the message below does not depend on what the commit leaves
    // in rw.
    std::string tmp = rw.szTmp;
    if (OLIBCFileRewriteCommit(&rw) != 0) {
        ORVA_LOG("Failed to rename '%s' to '%s', errno=%m", tmp.c_str(), szFile);
        return -1;
    }
    return 0;
}

}  // namespace

extern "C" int ORVASpaceHistoryFileWrite(const ORVASPACEINFO *pList)
{
    int ret = WriteCopy(pList, time(nullptr));
    Prune();
    return ret;
}
