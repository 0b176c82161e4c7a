// A unit loses power while it boots, and the boot that follows runs the
// configuration rows again: whatever call the first run was cut before, the
// kept files after the second run are those of a run that was never cut
// (or of that run and the next boot's), and no temporary stays. A run whose write, sync or rename failed exits
// with 255 whenever its files are not those of the run without the failure.
//
// `make crash` sweeps every call of `novator -c all` over the old builds
// 547, 1500 and 2100 (the CrashSweepAll cases, registered only when
// ORVA_CRASH_SLICES is set: that many cases per build). The CrashSweepRows
// cases walk the tables' rows over build 547, each row in a process of its
// own on what the rows before it left, and sweep every row that changes
// more than one file or makes one.
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "crash_sweep.h"
#include "doc_tables.h"
#include "novator/updt.h"
#include "../../novator/config/config_internal.h"
#include "old_build_fixture.h"
#include "sandbox/harness.h"

using namespace orvatest;
using namespace novatortest;

namespace {

constexpr char kPrevVersion[] = "/.old_patch_info/VERSION";

// What a sweep found, summed.
struct Tally {
    unsigned cuts = 0;
    unsigned failures = 0;
    unsigned differences = 0;
    unsigned leftovers = 0;
    unsigned silentLosses = 0;
    unsigned unreached = 0;
    std::string report;

    void Take(const SweepOutcome &o, const std::string &label)
    {
        differences += static_cast<unsigned>(o.differences.size());
        leftovers += static_cast<unsigned>(o.leftovers.size());
        silentLosses += o.silentLoss.empty() ? 0 : 1;
        unreached += o.fReached ? 0 : 1;
        const std::string r = o.Report(label);
        // At once: a sweep that cannot end in time still shows its findings.
        printf("%s", r.c_str());
        fflush(stdout);
        report += r;
    }
};

// The calls of the reference a sweep cuts (of those on kept files, the
// i-th that `chooseCut` takes) and fails.
void SweepCalls(CrashSweep &sweep, const std::string &label,
                const std::function<bool(const MutatingCall &, size_t)> &chooseCut,
                const std::function<bool(const MutatingCall &)> &chooseFail, Tally *pTally)
{
    size_t kept = 0;
    for (const MutatingCall &c : sweep.Calls()) {
        if (CrashSweep::Kept(c) && chooseCut(c, kept++)) {
            pTally->cuts++;
            pTally->Take(sweep.Cut(c.n), label);
            fprintf(stderr, "%s: cut before %u of %zu done\n", label.c_str(), c.n, sweep.Calls().size());
        }
    }
    const std::vector<unsigned> fails = sweep.FirstWriteSyncRename();
    for (const MutatingCall &c : sweep.Calls()) {
        if (std::find(fails.begin(), fails.end(), c.n) != fails.end() && chooseFail(c)) {
            pTally->failures++;
            pTally->Take(sweep.FailOnce(c.n, EIO), label);
        }
    }
}

double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Prints the findings and the line `make crash` sums up; fails the case on
// any finding.
void Conclude(const std::string &label, const Tally &t, size_t calls, size_t kept, double seconds)
{
    printf("crash sweep %s: %zu calls (%zu on kept files), %u cut, %u failed, %u differences, %u leftovers, "
           "%u silent losses, %u unreached, %.0f s\n",
           label.c_str(), calls, kept, t.cuts, t.failures, t.differences, t.leftovers, t.silentLosses, t.unreached,
           seconds);
    EXPECT_EQ(t.report, "");
}

size_t KeptCalls(const CrashSweep &sweep)
{
    size_t kept = 0;
    for (const MutatingCall &c : sweep.Calls()) {
        kept += CrashSweep::Kept(c) ? 1 : 0;
    }
    return kept;
}

// ---- make crash: every call of `novator -c all`, in slices ----------------

class FullSweep : public ::testing::Test {
public:
    FullSweep(uint32_t build, unsigned slice, unsigned slices) : build_(build), slice_(slice), slices_(slices) {}

    void TestBody() override
    {
        const auto start = std::chrono::steady_clock::now();
        LayOldBuildSettings(build_);
        WriteVersionFile(kPrevVersion, build_);
        // The whole trees once; then the folders the runs touch.
        Snapshot model = CrashSweep::WholePicture(OldBuildFolders());
        CrashSweep sweep(CrashSweep::Program({NOVATOR_BIN, "-c", "all", "-p", kPrevVersion}), OldBuildFolders(),
                         &model);
        ASSERT_EQ(sweep.Reference(), 0) << "the run that is never cut fails";
        const std::string label = "build " + std::to_string(build_);
        Tally tally;
        SweepCalls(
            sweep, label, [&](const MutatingCall &, size_t i) { return i % slices_ == slice_; },
            [&](const MutatingCall &c) { return c.n % slices_ == slice_; }, &tally);
        Conclude(label, tally, sweep.Calls().size(), KeptCalls(sweep), SecondsSince(start));
    }

private:
    uint32_t build_;
    unsigned slice_;
    unsigned slices_;
};

// Registered before main runs, as the TEST macros' cases are.
const bool g_fFullSweep = [] {
    const char *sz = getenv("ORVA_CRASH_SLICES");
    const unsigned slices = sz != nullptr ? static_cast<unsigned>(atoi(sz)) : 0;
    for (uint32_t build : {547u, 1500u, 2100u}) {
        for (unsigned slice = 0; slice < slices; slice++) {
            const std::string name = "Build" + std::to_string(build) + "Slice" + std::to_string(slice);
            ::testing::RegisterTest("CrashSweepAll", name.c_str(), nullptr, nullptr, __FILE__, __LINE__,
                                    [=]() -> ::testing::Test * { return new FullSweep(build, slice, slices); });
        }
    }
    return true;
}();

// ---- make test: the rows that change several files or make one -----------

struct Row {
    std::string step;
    const CONFIGUPDATE *pRow;
};

// Both tables in the order a run from the command line walks them.
std::vector<Row> TableRows()
{
    std::vector<Row> rows;
    for (size_t i = 0; gConfigUpdateTable[i].step != nullptr && i < kDocConfigRows; i++) {
        rows.push_back({kDocConfig[i].szStep, &gConfigUpdateTable[i]});
    }
    for (size_t i = 0; gMigrationUpdateTable[i].step != nullptr && i < kDocMigrationRows; i++) {
        rows.push_back({kDocMigration[i].szStep, &gMigrationUpdateTable[i]});
    }
    return rows;
}

// Walks every row over build 547's files; the rows dealt to `part` that
// change more than one kept file or make one are swept: cut before each
// call that changes what a file's name holds (its rename, an unlink, a write
// in place: a cut before a temporary's write or sync leaves what the cut
// before its rename leaves, but for the temporary's bytes), failed at the
// first write, sync and rename of each file, and run again.
void SweepRows(unsigned part, unsigned parts)
{
    const auto start = std::chrono::steady_clock::now();
    const uint32_t build = 547;
    LayOldBuildSettings(build);
    WriteVersionFile(kPrevVersion, build);
    const std::vector<Row> rows = TableRows();
    ASSERT_EQ(rows.size(), kDocConfigRows + kDocMigrationRows);
    Tally tally;
    std::string swept;
    size_t calls = 0, kept = 0;
    Snapshot model;
    for (size_t i = 0; i < rows.size(); i++) {
        const CONFIGUPDATE *pRow = rows[i].pRow;
        // As the run after a cut starts: what a cut writer left goes first.
        const CrashSweep::Run run = CrashSweep::Forked([pRow, build] {
            UPDTIConfigLeftoversRemove(gConfigWriteFolders, gConfigSedFolders);
            return UPDTUpdateConfigEntry(pRow, build, UPDT_EVENT_ALL);
        });
        if (i < rows.size() * part / parts || i >= rows.size() * (part + 1) / parts) {
            if (i >= rows.size() * (part + 1) / parts) {
                break;
            }
            if (!model.empty()) {
                CrashSweep::Follow(run, &model);
            } else {
                run();
            }
            continue;
        }
        if (model.empty()) {
            model = CrashSweep::WholePicture(OldBuildFolders());
        }
        const auto rowStart = std::chrono::steady_clock::now();
        CrashSweep sweep(run, OldBuildFolders(), &model);
        const int status = sweep.Reference();
        const std::set<std::string> files = sweep.FilesChanged();
        if (status != 0 || (files.size() < 2 && !sweep.MakesFile())) {
            CrashSweep::Refresh(sweep.Calls(), &model);
            continue;
        }
        swept += " " + rows[i].step;
        calls += sweep.Calls().size();
        kept += KeptCalls(sweep);
        SweepCalls(
            sweep, rows[i].step, [&](const MutatingCall &c, size_t) { return sweep.Commits(c); },
            [&](const MutatingCall &c) { return c.op == "write" || c.op == "flush"; }, &tally);
        // The rows after it start from what it leaves.
        sweep.Restore();
        CrashSweep::Follow(run, &model);
        char sz[32];
        snprintf(sz, sizeof(sz), " (%.0f s)", SecondsSince(rowStart));
        swept += sz;
    }
    printf("rows swept:%s\n", swept.c_str());
    Conclude("rows " + std::to_string(part) + "/" + std::to_string(parts), tally, calls, kept, SecondsSince(start));
}

}  // namespace

// In parts of a few rows each, so that each case stays within its limit.
constexpr unsigned kRowParts = 8;
class CrashSweepRows : public ::testing::TestWithParam<unsigned> {};
TEST_P(CrashSweepRows, Part) { SweepRows(GetParam(), kRowParts); }
INSTANTIATE_TEST_SUITE_P(Rows, CrashSweepRows, ::testing::Range(0u, kRowParts));

// ---- make test: a user cache that cannot be built, old builds 547 and 1500 -

namespace {

// The user cache is built under "/tmp", which a boot empties: its calls are
// no points of the sweep, yet a row that goes on with what a failed build
// left can lose a write to the kept files.
constexpr char kUserCache[] = "/tmp/.db.user";

bool InUserCache(const std::string &path)
{
    return path.rfind(kUserCache, 0) == 0;
}

// The first write (or flush), sync and rename of each user cache file of
// the reference, a file being built counted as the one it is renamed to.
std::vector<unsigned> UserCacheFirstWriteSyncRename(const CrashSweep &sweep)
{
    std::map<std::string, std::string> renamedTo;
    for (const MutatingCall &c : sweep.Calls()) {
        if (c.op == "rename") {
            renamedTo.emplace(c.path, c.to);
        }
    }
    std::vector<unsigned> points;
    std::set<std::pair<std::string, std::string>> seen;
    for (const MutatingCall &c : sweep.Calls()) {
        const std::string kind = c.op == "flush" ? "write" : c.op;
        const auto it = renamedTo.find(c.path);
        const std::string file = it != renamedTo.end() ? it->second : c.path;
        if (InUserCache(file) && (kind == "write" || kind == "fsync" || kind == "rename") &&
            seen.insert({kind, file}).second) {
            points.push_back(c.n);
        }
    }
    return points;
}

}  // namespace

// `novator -c all` over the old build, each of those calls failed once; in
// parts of a few calls each, so that each case stays within its limit.
constexpr unsigned kUserCacheParts = 6;
class CrashSweepUserCache : public ::testing::TestWithParam<std::tuple<uint32_t, unsigned>> {};

TEST_P(CrashSweepUserCache, FailedBuildIsNoSilentLoss)
{
    const auto start = std::chrono::steady_clock::now();
    const auto [build, part] = GetParam();
    LayOldBuildSettings(build);
    WriteVersionFile(kPrevVersion, build);
    Snapshot model = CrashSweep::WholePicture(OldBuildFolders());
    CrashSweep sweep(CrashSweep::Program({NOVATOR_BIN, "-c", "all", "-p", kPrevVersion}), OldBuildFolders(), &model);
    ASSERT_EQ(sweep.Reference(), 0) << "the run that is never cut fails";
    const std::vector<unsigned> points = UserCacheFirstWriteSyncRename(sweep);
    ASSERT_FALSE(points.empty()) << "the run builds no user cache";
    const std::string label = "build " + std::to_string(build);
    Tally tally;
    for (size_t i = part; i < points.size(); i += kUserCacheParts) {
        tally.failures++;
        tally.Take(sweep.FailOnce(points[i], EIO), label);
    }
    Conclude(label + " user cache " + std::to_string(part) + "/" + std::to_string(kUserCacheParts), tally,
             sweep.Calls().size(), KeptCalls(sweep), SecondsSince(start));
}

INSTANTIATE_TEST_SUITE_P(Builds, CrashSweepUserCache,
                         ::testing::Combine(::testing::Values(547u, 1500u), ::testing::Range(0u, kUserCacheParts)),
                         [](const ::testing::TestParamInfo<std::tuple<uint32_t, unsigned>> &info) {
                             return "Build" + std::to_string(std::get<0>(info.param)) + "Part" +
                                    std::to_string(std::get<1>(info.param));
                         });

// ---- the sweep itself, on runs of a shell ---------------------------------

namespace {

constexpr char kToy[] = "/etc/toy";
constexpr char kToyConf[] = "/etc/toy/conf";

// Each case on whole pictures and on those of the folders the runs touch.
class CrashSweepTool : public ::testing::TestWithParam<bool> {
protected:
    CrashSweep ToySweep(const std::string &script)
    {
        MkdirP(kToy);
        WriteFile(kToyConf, "old\n", 0644);
        const CrashSweep::Run run = CrashSweep::Program({"/bin/sh", "-c", script});
        if (!GetParam()) {
            return CrashSweep(run, {kToy});
        }
        model_ = TakeTreeSnapshot({kToy});
        return CrashSweep(run, {kToy}, &model_);
    }
    Snapshot model_;
};

std::string Ops(const CrashSweep &sweep)
{
    std::string ops;
    for (const MutatingCall &c : sweep.Calls()) {
        ops += c.op + " " + c.path + (c.to.empty() ? "" : " " + c.to) + "\n";
    }
    return ops;
}

}  // namespace

// A file written in place is empty from the moment it is opened: a cut
// before its write loses the old content, and the next run cannot bring it
// back.
TEST_P(CrashSweepTool, AnInPlaceWriteShowsAsADifference)
{
    CrashSweep sweep = ToySweep("c=$(/bin/sed s/old/new/ /etc/toy/conf); printf '%s\\n' \"$c\" >/etc/toy/conf");
    ASSERT_EQ(sweep.Reference(), 0);
    EXPECT_EQ(Ops(sweep), "write /etc/toy/conf\n");
    const SweepOutcome o = sweep.Cut(1);
    EXPECT_TRUE(o.fReached);
    EXPECT_EQ(o.status, 128 + SIGKILL);
    EXPECT_EQ(o.differences,
              std::vector<std::string>{"/etc/toy/conf: content 4 -> 1 bytes, line 1: \"new\" -> \"\""});
    EXPECT_TRUE(o.leftovers.empty());
    EXPECT_EQ(o.Report("toy"), "toy cut before 1 write /etc/toy/conf (after the start): differs /etc/toy/conf: "
                               "content 4 -> 1 bytes, line 1: \"new\" -> \"\"\n");
}

// Written to a temporary of a fixed name and renamed: every cut ends as the
// run that was never cut, and the temporary is used again.
TEST_P(CrashSweepTool, ARewriteThroughATemporaryIsClean)
{
    CrashSweep sweep = ToySweep("/bin/sed s/old/new/ /etc/toy/conf >/etc/toy/conf.tmp &&"
                                " /bin/sync /etc/toy/conf.tmp && /bin/mv /etc/toy/conf.tmp /etc/toy/conf");
    ASSERT_EQ(sweep.Reference(), 0);
    EXPECT_EQ(Ops(sweep), "flush /etc/toy/conf.tmp\nfsync /etc/toy/conf.tmp\nrename /etc/toy/conf.tmp /etc/toy/conf\n");
    for (unsigned n = 1; n <= 3; n++) {
        const SweepOutcome o = sweep.Cut(n);
        EXPECT_TRUE(o.Clean()) << o.Report("toy");
        EXPECT_EQ(o.sameAs, n == 3 ? 2u : 0u) << "a cut before the sync leaves what a cut before the rename leaves";
    }
}

// A temporary of a new name each run, left by the cut run, is found.
TEST_P(CrashSweepTool, ATemporaryNoRunRemovesIsLeftOver)
{
    CrashSweep sweep = ToySweep("t=$(/bin/mktemp /etc/toy/conf.XXXXXX) && /bin/sed s/old/new/ /etc/toy/conf >$t &&"
                                " /bin/mv $t /etc/toy/conf");
    ASSERT_EQ(sweep.Reference(), 0);
    const SweepOutcome o = sweep.Cut(2);
    EXPECT_EQ(o.at.op, "rename");
    EXPECT_TRUE(o.differences.empty()) << o.Report("toy");
    ASSERT_EQ(o.leftovers.size(), 1u) << o.Report("toy");
    EXPECT_EQ(o.leftovers[0].rfind("/etc/toy/conf.", 0), 0u) << o.leftovers[0];
    EXPECT_NE(o.leftovers[0].find("(file 600 0:0, 4 bytes)"), std::string::npos) << o.leftovers[0];
}

// A folder renamed aside and removed: what it held, which no call names,
// is laid again before each cut run, so that every cut comes.
TEST_P(CrashSweepTool, AFolderRenamedTakesItsFilesAlong)
{
    MkdirP("/etc/toy/db");
    WriteFile("/etc/toy/db/data", "rows\n", 0600);
    CrashSweep sweep = ToySweep("if [ -d /etc/toy/db ]; then /bin/rm -rf /etc/toy/db.old;"
                                " /bin/mv /etc/toy/db /etc/toy/db.old; fi; /bin/rm -rf /etc/toy/db.old");
    ASSERT_EQ(sweep.Reference(), 0);
    EXPECT_EQ(Ops(sweep), "rename /etc/toy/db /etc/toy/db.old\nunlink /etc/toy/db.old/data\n");
    for (unsigned n = 1; n <= 2; n++) {
        const SweepOutcome o = sweep.Cut(n);
        EXPECT_TRUE(o.Clean()) << o.Report("toy");
    }
}

// A folder built under a name of its own and renamed into place: only its
// rename changes what a kept name holds.
TEST_P(CrashSweepTool, AFolderBuiltAndRenamedCommitsByItsRename)
{
    CrashSweep sweep = ToySweep("/bin/mkdir /etc/toy/new.tmp && printf 'new\\n' >/etc/toy/new.tmp/conf &&"
                                " /bin/mv /etc/toy/new.tmp /etc/toy/new");
    ASSERT_EQ(sweep.Reference(), 0);
    ASSERT_EQ(Ops(sweep), "write /etc/toy/new.tmp/conf\nrename /etc/toy/new.tmp /etc/toy/new\n");
    EXPECT_FALSE(sweep.Commits(sweep.Calls()[0]));
    EXPECT_TRUE(sweep.Commits(sweep.Calls()[1]));
    EXPECT_EQ(sweep.FilesChanged(), std::set<std::string>{"/etc/toy/new"});
    EXPECT_TRUE(sweep.MakesFile());
}

// A run whose write failed and that still exits 0 is a silent loss; one that
// exits 255 is not, and the next run finishes the change.
TEST_P(CrashSweepTool, AFailedWriteMustFailTheRun)
{
    {
        CrashSweep sweep = ToySweep("/bin/sed s/old/new/ /etc/toy/conf >/etc/toy/conf.tmp;"
                                    " /bin/mv /etc/toy/conf.tmp /etc/toy/conf; exit 0");
        ASSERT_EQ(sweep.Reference(), 0);
        ASSERT_EQ(sweep.FirstWriteSyncRename(), (std::vector<unsigned>{1, 2}));
        const SweepOutcome o = sweep.FailOnce(1, EIO);
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.silentLoss, "/etc/toy/conf: content 4 -> 0 bytes, line 1: \"new\" -> \"<end>\"");
        EXPECT_EQ(o.differences.size(), 1u) << "the next run cannot bring the old content back";
    }
    {
        CrashSweep sweep = ToySweep("/bin/sed s/old/new/ /etc/toy/conf >/etc/toy/conf.tmp &&"
                                    " /bin/mv /etc/toy/conf.tmp /etc/toy/conf || exit 255");
        ASSERT_EQ(sweep.Reference(), 0);
        for (unsigned n : sweep.FirstWriteSyncRename()) {
            const SweepOutcome o = sweep.FailOnce(n, EIO);
            EXPECT_EQ(o.status, 255);
            EXPECT_TRUE(o.Clean()) << o.Report("toy");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, CrashSweepTool, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "Touched" : "Whole"; });
