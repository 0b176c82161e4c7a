#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <string.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "config_internal.h"
#include "orva/errcheck.h"
#include "orva/error.h"
#include "orva/file.h"

namespace {

constexpr size_t kcchSedRandom = 6;

bool IsRegularAt(int fdDir, const char *szName)
{
    struct stat st;
    return fstatat(fdDir, szName, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

// busybox `sed -i` writes the edited text to the file's name followed by
// mkstemp's six letters and digits, then renames it over the file: a name
// of that form beside a file it edits is what a cut before the rename left.
bool IsSedLeftover(int fdDir, const std::string &name, const char *szPattern)
{
    if (name.size() <= kcchSedRandom) {
        return false;
    }
    const std::string base = name.substr(0, name.size() - kcchSedRandom);
    for (size_t i = base.size(); i < name.size(); i++) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
            return false;
        }
    }
    if (szPattern != nullptr && fnmatch(szPattern, base.c_str(), 0) != 0) {
        return false;
    }
    return IsRegularAt(fdDir, base.c_str()) && IsRegularAt(fdDir, name.c_str());
}

int RemoveSedLeftovers(const CONFIGSEDFOLDER &folder)
{
    const int fdDir = open(folder.szDir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fdDir < 0) {
        return 0;
    }
    DIR *pDir = fdopendir(fdDir);
    if (pDir == nullptr) {
        close(fdDir);
        return 0;
    }
    // Judged against the folder as found, before anything goes: a leftover
    // of an edit of an earlier leftover is one too.
    std::vector<std::string> leftovers;
    while (const struct dirent *pEnt = readdir(pDir)) {
        if (IsSedLeftover(fdDir, pEnt->d_name, folder.szPattern)) {
            leftovers.emplace_back(pEnt->d_name);
        }
    }
    int nRemoved = 0;
    for (const std::string &name : leftovers) {
        if (IsRegularAt(fdDir, name.c_str()) && unlinkat(fdDir, name.c_str(), 0) == 0) {
            ORVA_LOG("removed [%s/%s], left by an interrupted sed", folder.szDir, name.c_str());
            nRemoved++;
        }
    }
    closedir(pDir);
    return nRemoved;
}

}  // namespace

int UPDTIConfigLeftoversRemove(const char *const *rgszFolders, const CONFIGSEDFOLDER *pSed)
{
    int nRemoved = 0;
    for (const char *const *pszDir = rgszFolders; pszDir != nullptr && *pszDir != nullptr; ++pszDir) {
        const int n = OLIBCFileRewriteSweep(*pszDir);
        if (n < 0) {
            ORVA_LOG("cannot look for leftovers in [%s] [0x%04X]", *pszDir, OLIBCErrGet());
            continue;
        }
        nRemoved += n;
    }
    for (const CONFIGSEDFOLDER *p = pSed; p != nullptr && p->szDir != nullptr; ++p) {
        nRemoved += RemoveSedLeftovers(*p);
    }
    return nRemoved;
}
