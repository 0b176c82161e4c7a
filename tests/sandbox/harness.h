// Helpers for tests that run in an appliance root (see tests/README.md).
#ifndef ORVA_TEST_HARNESS_H
#define ORVA_TEST_HARNESS_H

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../fakekernel/fakekernel_state.h"

namespace orvatest {

// ---- files -------------------------------------------------------------
// Writes a file (parents made 0755), then sets its owner and mode exactly.
void WriteFile(const std::string &path, const std::string &content, mode_t mode = 0644, uid_t uid = 0,
               gid_t gid = 0);
// The whole file; fails the test when it cannot be read.
std::string ReadFile(const std::string &path);
bool FileExists(const std::string &path);
void MkdirP(const std::string &path, mode_t mode = 0755);
mode_t FileMode(const std::string &path);  // permission bits
// The root's upper layer (every file of "/" the case made or changed, at
// its own path below this folder), read-only.
inline constexpr const char *kUpperLayer = "/.sandbox/upper";
// Every regular file the case's root wrote: those of the upper layer and of
// the root's own "/tmp", "/run", "/var/log" and "/dev/shm". Host folders
// bound into the root (the project's, also where they lie below "/tmp") and
// mounts made below those folders are left out.
std::vector<std::string> FilesTheCaseWrote();
// Every entry below dir, sorted by path: "./a/b", its kind ('d', 'f', 'l',
// '?') and octal mode (owners left out), then a file's size and a hash of
// its bytes or a link's target. Entries named skipName are left out with
// all below them; "" for a folder that cannot be read. A before-and-after
// picture of a tree, taken in the test's own process (no program per entry).
std::string TreePicture(const std::string &dir, const std::string &skipName = "");
// Every regular file below dir (links not followed) whose bytes are these:
// where a secret went.
std::vector<std::string> FilesHolding(const std::string &dir, const std::string &bytes);
// How many lines of a settings text hold the key: their text before the
// first "=", trimmed of blanks and tabs, is the key.
int LinesOfKey(const std::string &text, const std::string &key);

// ---- syslog ------------------------------------------------------------
struct SyslogLine {
    int priority;        // facility | severity as sent
    std::string ident;   // program name (and "[pid]" when logged)
    std::string text;    // the message, one trailing line feed removed
};
// A point in the captured log; every line logged before the call (by any
// process of the root) is behind it.
size_t SyslogMark();
// The lines logged after the mark, up to now.
std::vector<SyslogLine> SyslogSince(size_t mark);
std::vector<std::string> SyslogTextsSince(size_t mark);
// Whether text equals pattern, where "<digits>" in the pattern stands for one
// or more decimal digits (the line of a "%s:%d" prefix) and "<any>" for any
// run of characters.
bool TextMatches(const std::string &pattern, const std::string &text);
// Passes when some line after the mark matches the pattern.
::testing::AssertionResult SyslogHas(size_t mark, const std::string &pattern);

// ---- stand-in programs -------------------------------------------------
struct FakeProgram {
    std::string out;                     // printed on standard output
    std::string err;                     // printed on standard error
    int exitCode = 0;
    std::map<unsigned, std::string> outN; // by 1-based call number
    std::map<unsigned, int> exitN;
    std::vector<std::string> env;        // variables to record ("*": all)
    std::string script;                  // shell script run after recording (args passed on)
    std::map<unsigned, std::string> scriptN;  // by 1-based call number, in place of script
    bool scriptStatus = false;           // exit with the script's status, not exitCode
    unsigned sleepMs = 0;
    int signal = 0;                      // raise this instead of exiting
    std::map<unsigned, int> signalN;     // by 1-based call number
    bool noStdin = false;                // never read standard input
    int ignoreSignal = 0;                // ignored from the start (and by what it runs)
};
struct FakeCall {
    std::vector<std::string> argv;
    std::map<std::string, std::string> env;  // recorded variables that were set
    bool hasStdin = false;
    std::string stdinData;
};
// Installs the stand-in at an absolute path of the root (mode 0755).
void InstallFakeProgram(const std::string &path, const FakeProgram &cfg = FakeProgram());
std::vector<FakeCall> FakeProgramCalls(const std::string &path);

// ---- faults (the stand-in kernel) ----------------------------------------
FkState *FakeKernel();
// Fails the nth matching call of op (counted from now), `times` times
// (0: for ever), with err. Pattern: fnmatch(3) on the path; "" matches all.
int FaultAdd(FkOp op, const std::string &pattern, unsigned nth = 1, int err = 5 /* EIO */, unsigned times = 1);
unsigned FaultHits(int id);
void FaultClearAll();

// ---- processes ---------------------------------------------------------
// Runs argv (no shell), returns the wait status; standard output into *out.
// A program that has not ended, its output closed, within the limit (well
// inside a case's) fails the case naming it and is killed with its process
// group.
int RunProgram(const std::vector<std::string> &argv, std::string *out = nullptr, int limitSeconds = 60);

}  // namespace orvatest

#endif
