/*
 * Finds processes by exact program name and signals them. ExactNamePids narrows a loose process
 * listing by reading each candidate's comm file, and KillExactName calls it twice, once to choose
 * whom to signal and once to see who is left. The two HUP helpers leave the lookup to killall or
 * to a pid file, and log their failures.
 */
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "orva/errcheck.h"
#include "orva/proc.h"
#include "service_control_internal.h"

namespace orva::service {

namespace {

// The kernel keeps program names to 15 characters.
constexpr size_t kCommMax = 15;

// Comparing 15 characters lets a 17-character szName match its shortened comm, while "ftpd" still
// differs from "ftpd2" because the terminator is compared too.
bool CommIs(pid_t pid, const char *szName)
{
    char szPath[64];
    snprintf(szPath, sizeof(szPath), "/proc/%d/comm", static_cast<int>(pid));
    FILE *fp = fopen(szPath, "re");
    if (fp == nullptr) {
        return false;  // ended meanwhile
    }
    char szComm[64] = "";
    const bool fRead = fgets(szComm, sizeof(szComm), fp) != nullptr;
    fclose(fp);
    if (!fRead) {
        return false;
    }
    szComm[strcspn(szComm, "\n")] = '\0';
    return strncmp(szComm, szName, kCommMax) == 0;
}

}  // namespace

int ExactNamePids(const char *szName, std::vector<pid_t> *pPids)
{
    pPids->clear();
    int32_t rgPids[256];
    // The listing matches any line holding the text ("sftpd" for "ftpd"):
    // the program name decides.
    const int cFound = OLIBCProcPs(szName, rgPids, 256);
    if (cFound < 0) {
        return -1;
    }
    const pid_t self = getpid();
    // The second bound keeps the loop inside rgPids should the listing report more than 256.
    for (int i = 0; i < cFound && i < 256; ++i) {
        if (rgPids[i] > 0 && rgPids[i] != self && CommIs(rgPids[i], szName)) {
            pPids->push_back(rgPids[i]);
        }
    }
    return static_cast<int>(pPids->size());
}

int KillExactName(const char *szName, bool fForce)
{
    std::vector<pid_t> pids;
    const int cFound = ExactNamePids(szName, &pids);
    if (cFound < 0) {
        return -1;
    }
    for (pid_t pid : pids) {
        kill(pid, fForce ? SIGKILL : SIGTERM);
    }
    if (cFound == 0) {
        return 0;
    }
    if (!fForce) {
        usleep(100000);
    }
    // Listed afresh rather than reusing the first pids: one freed during the wait and taken by
    // another program fails the name test and is spared.
    if (ExactNamePids(szName, &pids) < 0) {
        return -1;
    }
    for (pid_t pid : pids) {
        kill(pid, SIGKILL);
    }
    return cFound;
}

int KillallHup(const char *szName)
{
    static const char kKillall[] = "/usr/bin/killall";
    if (access(kKillall, X_OK) != 0) {
        ORVA_LOG("failed to run %s -HUP %s (%m)", kKillall, szName);
        return -1;
    }
    char *rgszArgv[] = {const_cast<char *>(kKillall), const_cast<char *>("-HUP"), const_cast<char *>(szName),
                        nullptr};
    const int status = OLIBCProcExecIO(kKillall, rgszArgv, nullptr);
    // A non-zero exit, as when killall finds no match, is logged yet handed back unchanged for the
    // caller to judge.
    if (status != 0) {
        ORVA_LOG("%s -HUP %s exited with status %d [0x%04X]", kKillall, szName, status, OLIBCErrGet());
    }
    return status;
}

int HupPidFile(const char *szPidFile)
{
    if (OLIBCProcSignalByPidFile(szPidFile, SIGHUP) != 0) {
        ORVA_LOG("failed to send SIGHUP to the process of %s [0x%04X]", szPidFile, OLIBCErrGet());
        return -1;
    }
    return 0;
}

}  // namespace orva::service
