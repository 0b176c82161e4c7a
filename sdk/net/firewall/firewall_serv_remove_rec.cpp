/*
 * Removes a service from each file in the firewall folder while holding a lock on that folder. The
 * names are collected and sorted, then each path goes to FirewallIServRemoveFromFile. The first
 * failure ends the walk, and files already handled stay changed.
 */
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "orva/errcheck.h"
#include "orva/firewall.h"

namespace {

// The folder itself carries the lock: a lock file inside it would be read as
// a rule file by every walker.
int LockFolder()
{
    int fd = open(ORVA_FIREWALL_DIR, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    // 101 tries with 100 pauses of 50 ms between them: about 5 seconds at most. An interrupted
    // call just uses up one try.
    for (int i = 0; i <= 100; i++) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            return fd;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            break;
        }
        if (i < 100) {
            usleep(50 * 1000);
        }
    }
    close(fd);
    ORVA_ERR_SET(ORVA_ERR_LOCK);
    return -2;
}

}  // namespace

extern "C" int ORVAFirewallServRemoveRec(const char *szServName)
{
    ORVA_CHECK_ARG_QUIET(szServName != nullptr, -1);
    int fdLock = LockFolder();
    if (fdLock < 0) {
        return -1;
    }
    orva::ScopeExit unlock([&] { close(fdLock); });
    // The copy shares the open file and its flock, so closedir closes only the copy and the lock
    // lasts until fdLock is closed.
    int fdList = dup(fdLock);
    DIR *pDir = fdList < 0 ? nullptr : fdopendir(fdList);
    if (pDir == nullptr) {
        if (fdList >= 0) {
            close(fdList);
        }
        return -1;
    }
    // Read in full before a file is changed, so that rewriting cannot disturb the readdir walk.
    std::vector<std::string> names;
    while (struct dirent *pEnt = readdir(pDir)) {
        if (strcmp(pEnt->d_name, ".") != 0 && strcmp(pEnt->d_name, "..") != 0) {
            names.emplace_back(pEnt->d_name);
        }
    }
    closedir(pDir);
    if (names.empty()) {
        return -1;
    }
    std::sort(names.begin(), names.end());
    for (const std::string &name : names) {
        std::string path = std::string(ORVA_FIREWALL_DIR "/") + name;
        if (path.size() > 4095 || FirewallIServRemoveFromFile(szServName, path.c_str()) != 0) {
            return -1;
        }
    }
    return 0;
}
