// Service control's world: the start scripts and tools it runs as
// recording stand-ins with one journal across all of them, a process list
// of the root's real processes, named processes and SIGHUP recorders.
#ifndef ORVA_TEST_SERVICE_HARNESS_H
#define ORVA_TEST_SERVICE_HARNESS_H

#include <sys/types.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "sandbox/harness.h"

namespace orvatest {

// Every program service control may run: the start scripts under
// "/usr/orva/etc/rc.d/" (also the SFTP and network-backup ones),
// "/usr/bin/killall", "/usr/sbin/exportfs",
// "/usr/orva/bin/backup_taskcancel_all", "/usr/orva/bin/orvasshdutils".
const std::vector<std::string> &ServiceStandInPaths();

// Lays all of them as stand-ins exiting 0 that append "<file name>
// <arguments>" to the journal; the journal is emptied.
void InstallServiceStandIns();
// Lays one again (path or a file name under rc.d) with its exit status,
// also per 1-based call number; its earlier calls are forgotten. shell runs
// after the journal line (arguments in "$@"), e.g. to make the file
// unrunnable for the calls after this one.
void SetServiceExit(const std::string &nameOrPath, int exitCode, const std::map<unsigned, int> &exitN = {},
                    const std::string &shell = "");
// "<file name> <arguments>" of every stand-in call, in order ("killall -HUP
// papd", "S04crond.sh stop", "backup_taskcancel_all").
std::vector<std::string> ServiceJournal();
void ServiceJournalClear();

// "/bin/ps" listing the root's processes at each call ("<pid> root 1200 S
// <command line>", "[<name>]" for one without a command line, as a reaped-
// not-yet process shows) plus the extra lines (e.g. "  2 root 0 SW [nfsd]").
void InstallProcessList(const std::vector<std::string> &extraLines = {});

// A copy of sleep installed as "/tmp/bin/<name>" (so its program name is
// name) running with argument 0 argv0 (name when empty), not a child of the
// caller: killed, it is reaped by the root's first process. Its pid, once
// "/proc/<pid>/comm" is name (its first 15 bytes) and the command line's
// first word argv0, as readers by name or command line find it (the case
// fails after 10 s).
pid_t StartNamedProcess(const std::string &name, const std::string &argv0 = "");
// The same as a child of the caller, which reaps it (waitpid tells how it
// ended; killed, it stays listed until then).
pid_t StartNamedChild(const std::string &name, const std::string &argv0 = "");
// True when pid is gone (waits up to 2 seconds).
bool ProcessGone(pid_t pid);
// True when pid still runs 100 ms from now (exists and has not ended).
bool ProcessAlive(pid_t pid);

// A child of the caller that records each SIGHUP under tag (and goes on);
// its pid is written to pidFile when given.
pid_t StartHupRecorder(const std::string &tag, const std::string &pidFile = "");
// The tags of the SIGHUPs received so far, in order; waits up to 2 seconds
// for at least cExpected (0: a short grace of 200 ms).
std::vector<std::string> HupJournal(size_t cExpected = 0);

// The stand-in kernel's signal journal: from KillJournalStart() on, the
// signals sent by any process of the root (kill(2), not signal 0), in the
// order sent, as {target pid, signal}.
void KillJournalStart();
std::vector<std::pair<pid_t, int>> KillJournal();


}  // namespace orvatest

#endif
