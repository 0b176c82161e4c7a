/*
 * Asks each server in the list for its workgroup with nmblookup and stops at the first answer that
 * holds one. The name goes to szOut and to the workgroup file that WINIReadADSWorkgroup reads.
 * Returns 0 on success; failures are recorded through WINIState1Set, where each call replaces the
 * state before it.
 */
#include <fcntl.h>
#include <string.h>
#include <syslog.h>
#include <unistd.h>

#include "domain_internal.h"
#include "orva/errcheck.h"

namespace {

const char kKey[] = "WINIWorkgroup";
const char kErrorSystem[] = "Error System.";

// "Workgroup: NAME\n" into the private "workgroup", written in place.
int WriteWorkgroupFile(const char *szName)
{
    const int fd = open(ORVA_WIN_WORKGROUP_FILE, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        syslog(LOG_ERR, "%s(%d) failed to open %s", "WINIWorkgroup", __LINE__, ORVA_WIN_WORKGROUP_FILE);
        return -1;
    }
    // The reader takes all that follows the first blank, so the label must hold no other blank.
    const std::string line = std::string("Workgroup: ") + szName + "\n";
    const bool fWritten = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    // close stands first so that the descriptor is released even after a short write.
    if (close(fd) != 0 || !fWritten) {
        syslog(LOG_ERR, "%s(%d) failed to write %s", "WINIWorkgroup", __LINE__, ORVA_WIN_WORKGROUP_FILE);
        return -1;
    }
    return 0;
}

}  // namespace

extern "C" int WINIWorkgroup(char *szOut, size_t cbOut, const char *szServerList)
{
    if (szOut == nullptr || cbOut == 0 || szServerList == nullptr) {
        syslog(LOG_ERR, "%s(%d) bad parameter", __func__, __LINE__);
        WINIState1Set(kKey, kErrorSystem);
        return -1;
    }
    szOut[0] = '\0';
    bool fFound = false;
    for (const std::string &entry : orva::domain::ServerEntries(szServerList, SIZE_MAX)) {
        std::string answer;
        if (orva::domain::RunCapture({ORVA_WIN_NMBLOOKUP, "-A", entry}, &answer) < 0) {
            syslog(LOG_ERR, "%s(%d): %s fail", __func__, __LINE__, (ORVA_WIN_NMBLOOKUP " -A " + entry).c_str());
            WINIState1Set(kKey, kErrorSystem);
            // One server that can't be asked does not end the search.
            continue;
        }
        if (orva::domain::WorkgroupFromAnswer(answer, szOut, cbOut) == 1) {
            fFound = true;
            break;
        }
        syslog(LOG_ERR, "didn't find workgroup name!! check target=%s", entry.c_str());
    }
    if (!fFound) {
        // Callers such as WININt4Join test the name itself, so nothing from a rejected answer may
        // remain.
        szOut[0] = '\0';
        WINIState1Set(kKey, "Can't get domain workgroup.");
        return -1;
    }
    // On this failure szOut keeps the name found, unlike on the one above.
    if (WriteWorkgroupFile(szOut) != 0) {
        WINIState1Set(kKey, kErrorSystem);
        return -1;
    }
    syslog(LOG_ERR, "get domain workgroup:%s", szOut);
    return 0;
}
