// A run cut just before one of its writes, flushes, syncs, truncates,
// renames or unlinks (the stand-in kernel's cut switch), or with one of
// them failing once, then run again to the end, and its files compared with
// those of a run that was never cut.
#ifndef NOVATOR_TEST_CRASH_SWEEP_H
#define NOVATOR_TEST_CRASH_SWEEP_H

#include <stdint.h>
#include <sys/types.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "file_snapshot.h"
#include "sandbox/cut_harness.h"

namespace novatortest {

// What one interrupted run left after the run that followed it.
struct SweepOutcome {
    int err = 0;                           // 0: cut; else the errno the call failed with
    orvatest::MutatingCall at;             // the call cut or failed, as the run made it
    bool fReached = false;                 // the run came to that call
    std::string after;                     // the last row its syslog shows ("" before any)
    int status = 0;                        // exit status of the interrupted run, 128 + signal when killed
    unsigned sameAs = 0;                   // a cut that left the same files before (its outcome is this one's)
    std::vector<std::string> differences;  // files that differ from the reference, and how
    std::vector<std::string> leftovers;    // paths the reference does not have
    // A failed call: the run exited other than 255 although its files
    // differ from the reference (before the run that followed).
    std::string silentLoss;
    bool Clean() const { return fReached && differences.empty() && leftovers.empty() && silentLoss.empty(); }
    // One line per finding, each starting with `label`.
    std::string Report(const std::string &label) const;
};

// The kept files as they are when a reference starts, for a narrowed sweep:
// every entry of the trees, but below a folder of the host's own that the
// case never wrote into (most of "/etc"), pictured by its names alone.
struct SweepModel {
    Snapshot files;
    std::set<std::string> unpictured;
    // What the pictures read, whole (the model's bytes are laid again), so
    // that following a run reads again only what changed.
    SnapshotCache cache{static_cast<size_t>(-1), {}};
};

// What a unit keeps across a power cut is compared: the trees given and
// every other file the root wrote, but for the folders a boot empties
// ("/tmp", "/run", "/dev/shm": laid again as the unit had them before each
// run) and the logs ("/var/log", which only grow).
class CrashSweep {
public:
    // One run in processes of its own (the test's process is never cut):
    // its exit status, 128 + the signal that ended it.
    using Run = std::function<int()>;
    static Run Program(std::vector<std::string> argv);
    // A child of the test's process that calls fn and exits with 0 when it
    // returns 0 or more, else with 255.
    static Run Forked(std::function<int()> fn);

    // `folders`: the trees compared in full. The unit is laid before.
    CrashSweep(Run run, std::vector<std::string> folders);
    // A sweep that pictures only the files the runs' calls touch, the
    // other entries of their folders and the whole trees below a name
    // renamed from or to (a walk of the whole trees costs more
    // than a run of one row): `*pModel` is the kept files as they are when
    // the reference starts (a full Picture() once, then Follow() after each
    // run), their state before the reference. Changes made without a
    // numbered call (a mode, a folder) outside those folders go unseen.
    CrashSweep(Run run, std::vector<std::string> folders, SweepModel *pModel);
    // The model to start from: the trees, and every kept file the root
    // wrote elsewhere with its folders.
    static SweepModel WholePicture(const std::vector<std::string> &folders);
    // Runs `run` numbering its calls and brings *pModel up to what it left.
    static int Follow(const Run &run, SweepModel *pModel);
    // Brings *pModel up to the files as a run that made `calls` left them:
    // what the calls touched, and what the run changed by other means (a
    // mode or owner set, a file a program rewrote, an entry made or removed
    // in a folder the model holds).
    static void Refresh(const std::vector<orvatest::MutatingCall> &calls, SweepModel *pModel);

    // Pictures the unit as laid, then runs the reference with the wall
    // clock standing, the random draws fixed and the mutating calls
    // numbered, and a second run after it (a run after a cut or a failure
    // may end in the files of either). The reference's exit status.
    int Reference();
    // Every mutating call of the reference; those on kept files are the
    // sweep's points (a call on a file the boot empties or a log leaves the
    // kept files as the call before it did).
    const std::vector<orvatest::MutatingCall> &Calls() const { return calls_; }
    static bool Kept(const orvatest::MutatingCall &call);
    // What the second run after the reference changed beyond the one line
    // a second run is known to change (the Samba administrators), one
    // line each.
    const std::vector<std::string> &SecondRunChanges() const { return secondRunChanges_; }
    // The reference run's syslog texts.
    const std::vector<std::string> &ReferenceLog() const { return refLog_; }

    // The unit as laid again, a run cut just before call n, a run to the end.
    SweepOutcome Cut(unsigned n);
    // The unit as laid again, a run whose call n fails once with err, a run
    // to the end.
    SweepOutcome FailOnce(unsigned n, int err);
    // The calls of the failure variant: the first write (or flush), fsync
    // and rename of each rewrite of a kept file of the reference (a
    // temporary counted as the file it is renamed to; a rewrite ends with
    // its rename, or, written in place, where another file is changed),
    // and every unlink and truncate of a kept file.
    std::vector<unsigned> FirstWriteSyncRename() const;
    // Whether the reference rewrites a kept file more than once.
    bool RewritesAFile() const;
    // The kept files the reference changed (written, renamed to or away,
    // removed; temporaries left out), and whether one of them is new.
    std::set<std::string> FilesChanged() const;
    bool MakesFile() const;
    // Whether the call changes what a kept file's name holds: a rename, an
    // unlink, a write into a file that is no temporary (nor in a folder
    // built and renamed into place whole).
    bool Commits(const orvatest::MutatingCall &call) const;

    // The unit as laid (for a run of the test's own).
    void Restore();
    // Differences and leftovers of the kept files now against the reference.
    void Compare(SweepOutcome *pOut);

private:
    Snapshot Picture();
    // Compare() with the kept files as `now` has them.
    void Compare(SweepOutcome *pOut, const Snapshot &now);
    // Takes the calls' paths and folders into a narrowed sweep's pictures.
    void Widen(const std::vector<orvatest::MutatingCall> &calls);
    // A path the model holds no entry for, as it stood when the model was
    // taken.
    FileState Before(const std::string &path) const;
    bool Temporary(const std::string &path) const;
    // Drops the differences a failed row's later rows are made to leave.
    void ExcuseWalkEffects(const orvatest::MutatingCall &failed, const Snapshot &now,
                           std::vector<std::string> *pDifferences);
    // For each call of the reference, the file it changes and the number
    // of rewrites of that file before.
    std::vector<std::pair<std::string, unsigned>> Rounds() const;
    // The folders a boot empties, and the logs, as the unit had them before
    // the runs.
    void Boot();
    Run run_;
    std::vector<std::string> folders_;
    SnapshotCache cache_;
    Snapshot pristine_;
    Snapshot pristineVolatile_;
    Snapshot reference_;
    // The files after a second run on what the reference left.
    Snapshot again_;
    std::vector<std::string> secondRunChanges_;
    // The files a failed run changed after its failed call.
    std::set<std::string> walkFiles_;
    std::vector<orvatest::MutatingCall> calls_;
    std::vector<std::string> refLog_;
    // What the run after a cut made of the files a cut left, by their hash.
    std::map<uint64_t, SweepOutcome> afterCut_;
    SweepModel *model_ = nullptr;
    std::set<std::string> scopeDirs_;
    // The names renamed from or to, whose trees are pictured whole.
    std::set<std::string> scopeTrees_;
};

// Forks the runs from a process of its own, forked off the test's when it
// is made: the test's process grows with its pictures (and the sanitizer's
// quarantine of what they freed), and a fork of it costs in proportion, in
// the fork, the child's exit and the copy-on-write faults of both. Made
// once the unit is laid (its network namespace taken), before the
// pictures; alive when the cut switch is set, it is never counted nor cut.
class RunServer {
public:
    RunServer();
    ~RunServer();
    RunServer(const RunServer &) = delete;
    RunServer &operator=(const RunServer &) = delete;
    // fn(a, b) in a child of the server, with the test's process as it
    // was when the server was made: exit 0 when it returns 0 or more, else
    // 255. What fn reads through a and b is the test's static data, or
    // what was laid before.
    using Task = int (*)(uintptr_t a, uintptr_t b);
    CrashSweep::Run Forked(Task fn, uintptr_t a = 0, uintptr_t b = 0);
    // As CrashSweep::Program, started by the server.
    CrashSweep::Run Program(std::vector<std::string> argv);

private:
    int Ask(const std::string &request);
    pid_t pid_ = -1;
    int fd_ = -1;
};

}  // namespace novatortest

#endif
