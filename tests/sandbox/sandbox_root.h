// The appliance root, laid by orva-sandbox for any program and by the test
// programs' main for each case (tests/README.md, "Appliance roots").
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace orvaroot {

struct Root {
    std::string base;   // host folder holding the root's tmpfs
    std::string root;   // the root itself, below base
    int fdLog = -1;     // "/dev/log" of the root
    int fdCapture = -1; // its messages, appended to "/.sandbox/syslog"
};

// Prints "orva-sandbox: <text> (<errno text>)" and ends the process with 125.
[[noreturn]] void Die(const char *szFormat, ...) __attribute__((format(printf, 1, 2)));

// Lays a fresh root on a tmpfs mounted at base (an existing empty folder).
// Call in a process of its own after
// unshare(CLONE_NEWNS | CLONE_NEWPID | CLONE_NEWIPC | CLONE_NEWUTS): every
// mount is private to it and vanishes with it. Each of rw is bound writable.
Root Lay(const std::string &base, const std::vector<std::string> &rw);

// In the root's first process (PID 1 of its namespace): ends with the
// caller, mounts /proc, enters the root at the current folder's path.
void Enter(const Root &root);

// The environment of the root's programs: ORVA_SANDBOX=1 and, when
// fPreload, the stand-in kernel preloaded (also into sanitized programs).
void SetEnv(bool fPreload);

// The root's PID 1: reaps every process of the root until pid ends, then
// ends with pid's exit status (128 + signal when killed).
[[noreturn]] void Reap(pid_t pid);

// Keeps the syslog capture until init (the root's PID 1) ends, then throws
// the root away; returns init's exit status.
int Serve(Root &root, pid_t init);

}  // namespace orvaroot
