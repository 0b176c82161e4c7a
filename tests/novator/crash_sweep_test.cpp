// A unit loses power while it boots, and the boot that follows runs the
// configuration rows again: whatever call the first run was cut before, the
// kept files after the second run are those of a run that was never cut
// (but for the line the next boot's run is known to change), and no
// temporary stays. A run whose write, sync, rename, unlink or truncate
// failed exits with 255 whenever its files are not those of the run
// without the failure.
//
// `make crash` sweeps every call of `novator -c all` over the old builds
// 547, 1500 and 2100 (the CrashSweepAll cases, registered only when
// ORVA_CRASH_SLICES is set: that many cases per build). The CrashSweepRows
// cases walk the tables' rows over build 547, each row in a process of its
// own on what the rows before it left, and sweep every row that changes
// more than one file, makes one or rewrites one more than once; each case
// a few rows (`kRowCuts`), a long row's points dealt to several.
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest-spi.h>

#include "crash_sweep.h"
#include "doc_tables.h"
#include "novator/updt.h"
#include "../../novator/config/config_internal.h"
#include "old_build_fixture.h"
#include "orva/file.h"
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
    printf(
        "crash sweep %s: %zu calls (%zu on kept files), %u cut, %u failed, %u differences, %u leftovers, "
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

// The account and share caches are built under "/tmp", which a boot
// empties: their calls are no points of the sweep, yet a row that goes on
// with what a failed build left can lose a write to the kept files.
constexpr char kUserCache[] = "/tmp/.db.user";
constexpr const char *kCaches[] = {kUserCache, "/tmp/.db.group", "/tmp/.db.orvashare"};

// A cache file the engine makes aside and links into place ("/.bdb*/new"):
// a failure there is met by making it in place.
bool InCache(const std::string &path, bool fUserOnly)
{
    if (path.find("/.bdb") != std::string::npos) {
        return false;
    }
    for (const char *szCache : kCaches) {
        if (path.rfind(szCache, 0) == 0) {
            return true;
        }
        if (fUserOnly) {
            break;
        }
    }
    return false;
}

// The first write (or flush), sync and rename of each cache file of the
// reference (fEachFile: of every cache), or of the first user cache file
// only, a file being built counted as the one it is renamed to.
std::vector<unsigned> CacheFirstWriteSyncRename(const CrashSweep &sweep, bool fEachFile)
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
        if (InCache(file, !fEachFile) && (kind == "write" || kind == "fsync" || kind == "rename") &&
            seen.insert({kind, fEachFile ? file : ""}).second) {
            points.push_back(c.n);
        }
    }
    return points;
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
        RunServer server;
        // The whole trees once; then the folders the runs touch.
        SweepModel model = CrashSweep::WholePicture(OldBuildFolders());
        CrashSweep sweep(server.Program({NOVATOR_BIN, "-c", "all", "-p", kPrevVersion}), OldBuildFolders(), &model);
        ASSERT_EQ(sweep.Reference(), 0) << "the run that is never cut fails";
        const std::string label = "build " + std::to_string(build_);
        Tally tally;
        // The next boot's run changes no more than it is known to (a cut
        // or failed run may end as that run does).
        if (slice_ == 0) {
            for (const std::string &change : sweep.SecondRunChanges()) {
                tally.differences++;
                const std::string line = label + " second run changes " + change + "\n";
                printf("%s", line.c_str());
                tally.report += line;
            }
        }
        SweepCalls(
            sweep, label, [&](const MutatingCall &, size_t i) { return i % slices_ == slice_; },
            [&](const MutatingCall &c) { return c.n % slices_ == slice_; }, &tally);
        const std::vector<unsigned> cache = CacheFirstWriteSyncRename(sweep, true);
        for (size_t i = slice_; i < cache.size(); i += slices_) {
            tally.failures++;
            tally.Take(sweep.FailOnce(cache[i], EIO), label);
        }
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

// The rows make test sweeps: those changing more than one kept file, making
// one, or rewriting one more than once (a done-sign committed in one
// rewrite and its value in another).
bool Chosen(const CrashSweep &sweep)
{
    return sweep.FilesChanged().size() >= 2 || sweep.MakesFile() || sweep.RewritesAFile();
}

// A chosen row is cut before each call that changes what a file's name
// holds and failed at the first write of each rewrite: of those points,
// in their order, every `slices`-th from the `slice`-th.
void SweepRow(CrashSweep &sweep, const std::string &label, Tally *pTally, unsigned slice = 0, unsigned slices = 1)
{
    unsigned point = 0;
    const auto dealt = [&] { return point++ % slices == slice; };
    SweepCalls(
        sweep, label, [&](const MutatingCall &c, size_t) { return sweep.Commits(c) && dealt(); },
        [&](const MutatingCall &c) { return (c.op == "write" || c.op == "flush") && dealt(); }, pTally);
}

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

// The rows' cases: each starts at its row and holds the rows up to the
// next one's; a row whose sweep alone would take a case long is swept in
// slices of its points, a case each. Each case first lays the old build
// and runs the rows before it, a cost that grows down the tables: rows
// share a case while it stays within a few seconds on an idle machine.
struct RowCut {
    const char *szFirst;
    unsigned slices;
};
constexpr RowCut kRowCuts[] = {
    {"UpdateFTPPassivePortRange", 1},
    {"UpgradePHPUserSetting", 1},
    {"UpdateNTPServer", 1},
    {"UpdateDelR2REntryFromCrontab", 1},
    {"UpdateBackupPgSqlDB", 2},
    {"UpdateAddAdminGroup", 1},
    {"UpdateMTUKey", 1},
    {"UpdateCreatePostbayUsers", 1},
    {"UpdateConvertFTPBlockIP", 1},
    {"UpdateSqueezeCenter", 1},
    {"UpdateMovePgSQL", 2},
    {"UpdateMigrateISCSIConf", 2},
    {"UpdateSchedPowerConfig", 1},
    {"UpdateWebAppExtraPorts", 4},
    {"UpdateDisableZendGuardLoader", 1},
    {"UpdateEventPassCrypted", 1},
    {"UpdateSnmpdConf", 1},
    {"UpdateBackupOldMailConf", 1},
    {"UpdateMoveDomainDNS", 2},
    {"MigrateCheckDomainConf", 2},
    {"MigrateRemoveWifiConf", 1},
};

// One case: rows [first, end), the slice-th of the first row's points'
// slices.
struct RowPart {
    size_t first = 0;
    size_t end = 0;
    unsigned slice = 0;
    unsigned slices = 1;
};

// The cases in the rows' order; none when a cut names no row (its case
// of the cuts says which).
std::vector<RowPart> RowParts()
{
    const std::vector<Row> rows = TableRows();
    std::vector<size_t> firsts;
    for (const RowCut &cut : kRowCuts) {
        const auto it = std::find_if(rows.begin(), rows.end(), [&](const Row &r) { return r.step == cut.szFirst; });
        if (it == rows.end() || (!firsts.empty() && static_cast<size_t>(it - rows.begin()) <= firsts.back())) {
            return {};
        }
        firsts.push_back(static_cast<size_t>(it - rows.begin()));
    }
    std::vector<RowPart> parts;
    for (size_t c = 0; c < firsts.size(); c++) {
        const size_t end = c + 1 < firsts.size() ? firsts[c + 1] : rows.size();
        for (unsigned slice = 0; slice < kRowCuts[c].slices; slice++) {
            parts.push_back({c == 0 ? 0 : firsts[c], end, slice, kRowCuts[c].slices});
        }
    }
    return parts;
}

std::string RowPartName(const RowPart &part)
{
    const std::string first = TableRows()[part.first].step;
    return part.slices == 1 ? first : first + "_" + std::to_string(part.slice + 1) + "of" + std::to_string(part.slices);
}

void PrintTo(const RowPart &part, std::ostream *pOut)
{
    *pOut << "rows " << part.first << " to " << part.end - 1 << ", slice " << part.slice + 1 << " of " << part.slices;
}

// Runs the rows before `part` (in one process, what a cut writer left
// removed once at its start, as a run from the command line does: a process
// each would cost more than the sweep of a row), then
// walks the part's rows over build 547's files; those that are chosen are
// swept: cut before each call that changes what a file's name holds (its
// rename, an unlink, a write in place: a cut before a temporary's write or
// sync leaves what the cut before its rename leaves, but for the
// temporary's bytes), failed at the first write of each rewrite, and run
// again.
void SweepRows(const RowPart &part)
{
    const auto start = std::chrono::steady_clock::now();
    const uint32_t build = 547;
    LayOldBuildSettings(build);
    WriteVersionFile(kPrevVersion, build);
    const std::vector<Row> rows = TableRows();
    ASSERT_EQ(rows.size(), kDocConfigRows + kDocMigrationRows);
    RunServer server;
    const CrashSweep::Run rowsBefore = server.Forked(
        [](uintptr_t end, uintptr_t oldBuild) {
            UPDTIConfigLeftoversRemove(gConfigWriteFolders, gConfigSedFolders);
            const std::vector<Row> all = TableRows();
            for (size_t i = 0; i < end; i++) {
                UPDTUpdateConfigEntry(all[i].pRow, static_cast<uint32_t>(oldBuild), UPDT_EVENT_ALL);
            }
            return 0;
        },
        part.first, build);
    ASSERT_EQ(rowsBefore(), 0) << "the rows before " << rows[part.first].step;
    Tally tally;
    std::string swept;
    size_t calls = 0, kept = 0;
    SweepModel model = CrashSweep::WholePicture(OldBuildFolders());
    // The first row's points are dealt to the slices; the rows after it are
    // walked, and swept whole, by the last slice alone.
    const size_t end = part.slice + 1 < part.slices ? part.first + 1 : part.end;
    for (size_t i = part.first; i < end; i++) {
        const CONFIGUPDATE *pRow = rows[i].pRow;
        // As the run after a cut starts: what a cut writer left goes first.
        const CrashSweep::Run run = server.Forked(
            [](uintptr_t row, uintptr_t oldBuild) {
                UPDTIConfigLeftoversRemove(gConfigWriteFolders, gConfigSedFolders);
                return UPDTUpdateConfigEntry(reinterpret_cast<const CONFIGUPDATE *>(row),
                                             static_cast<uint32_t>(oldBuild), UPDT_EVENT_ALL);
            },
            reinterpret_cast<uintptr_t>(pRow), build);
        const auto rowStart = std::chrono::steady_clock::now();
        CrashSweep sweep(run, OldBuildFolders(), &model);
        const int status = sweep.Reference();
        if (status != 0 || !Chosen(sweep)) {
            CrashSweep::Refresh(sweep.Calls(), &model);
            continue;
        }
        swept += " " + rows[i].step;
        calls += sweep.Calls().size();
        kept += KeptCalls(sweep);
        const bool fDealt = i == part.first;
        SweepRow(sweep, rows[i].step, &tally, fDealt ? part.slice : 0, fDealt ? part.slices : 1);
        if (i + 1 < end) {
            // The rows after it start from what it leaves.
            sweep.Restore();
            CrashSweep::Follow(run, &model);
        }
        char sz[32];
        snprintf(sz, sizeof(sz), " (%.0f s)", SecondsSince(rowStart));
        swept += sz;
    }
    printf("rows swept:%s\n", swept.c_str());
    Conclude("rows " + RowPartName(part), tally, calls, kept, SecondsSince(start));
}

}  // namespace

// Every cut starts at a row of the tables, in their order, so that the
// cases together walk every row.
TEST(CrashSweepRowCuts, NameRowsInOrder)
{
    EXPECT_FALSE(RowParts().empty());
}

class CrashSweepRows : public ::testing::TestWithParam<RowPart> {};
TEST_P(CrashSweepRows, Part)
{
    SweepRows(GetParam());
}
INSTANTIATE_TEST_SUITE_P(Rows, CrashSweepRows, ::testing::ValuesIn(RowParts()),
                         [](const ::testing::TestParamInfo<RowPart> &info) { return RowPartName(info.param); });

// ---- make test: a user cache that cannot be built, old builds 547 and 1500 -

// `novator -c all` over the old build, the first write, sync and rename of
// the user cache failed once each (make crash fails those of every file),
// a case each: a case pays for the old build and the run never cut, and
// the three failed runs together took one case past a few seconds.
constexpr unsigned kUserCachePoints = 3;
class CrashSweepUserCache : public ::testing::TestWithParam<std::tuple<uint32_t, unsigned>> {};

TEST_P(CrashSweepUserCache, FailedBuildIsNoSilentLoss)
{
    const auto start = std::chrono::steady_clock::now();
    const auto [build, point] = GetParam();
    LayOldBuildSettings(build);
    WriteVersionFile(kPrevVersion, build);
    RunServer server;
    SweepModel model = CrashSweep::WholePicture(OldBuildFolders());
    CrashSweep sweep(server.Program({NOVATOR_BIN, "-c", "all", "-p", kPrevVersion}), OldBuildFolders(), &model);
    ASSERT_EQ(sweep.Reference(), 0) << "the run that is never cut fails";
    const std::vector<unsigned> points = CacheFirstWriteSyncRename(sweep, false);
    ASSERT_EQ(points.size(), kUserCachePoints) << "the run builds no user cache";
    const std::string label = "build " + std::to_string(build);
    Tally tally;
    tally.failures++;
    tally.Take(sweep.FailOnce(points[point], EIO), label);
    Conclude(label + " user cache", tally, sweep.Calls().size(), KeptCalls(sweep), SecondsSince(start));
}

INSTANTIATE_TEST_SUITE_P(Builds, CrashSweepUserCache,
                         ::testing::Combine(::testing::Values(547u, 1500u), ::testing::Range(0u, kUserCachePoints)),
                         [](const ::testing::TestParamInfo<std::tuple<uint32_t, unsigned>> &info) {
                             return "Build" + std::to_string(std::get<0>(info.param)) + "_" +
                                    std::to_string(std::get<1>(info.param) + 1) + "of" +
                                    std::to_string(kUserCachePoints);
                         });

// ---- the sweep itself, on runs of a shell ---------------------------------

namespace {

constexpr char kToy[] = "/etc/toy";
constexpr char kToyConf[] = "/etc/toy/conf";

// Each case on whole pictures and on those of the folders the runs touch.
class CrashSweepTool : public ::testing::TestWithParam<bool> {
protected:
    CrashSweep ToySweep(const std::string &script) { return ToySweep(CrashSweep::Program({"/bin/sh", "-c", script})); }
    CrashSweep ToySweep(const CrashSweep::Run &run)
    {
        MkdirP(kToy);
        WriteFile(kToyConf, "old\n", 0644);
        if (!GetParam()) {
            return CrashSweep(run, {kToy});
        }
        model_.files = TakeTreeSnapshot({kToy});
        return CrashSweep(run, {kToy}, &model_);
    }
    SweepModel model_;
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

namespace {

// Debian's, never written by a case.
constexpr char kHostFile[] = "/etc/ssl/openssl.cnf";
constexpr char kHostFolder[] = "/etc/apt";

// A run that changes a file of the host's below a folder the model holds by
// its names alone.
void SweepChangingAHostFile()
{
    SweepModel model = CrashSweep::WholePicture({"/etc"});
    CrashSweep sweep(CrashSweep::Program({"/bin/sh", "-c", std::string("echo x >>") + kHostFile}), {"/etc"}, &model);
    sweep.Reference();
}

}  // namespace

// The model holds a folder of the host's that the case never wrote into by
// its names: a file a run makes there stood nowhere before (the unit laid
// again lacks it); a host file a run changes there is named, its state
// before being unknown.
TEST(CrashSweepModel, HostFolderHeldByItsNames)
{
    if (!FileExists(kHostFile) || !FileExists(kHostFolder)) {
        GTEST_SKIP() << "missing " << kHostFile << " or " << kHostFolder;
    }
    SweepModel model = CrashSweep::WholePicture({"/etc"});
    EXPECT_EQ(model.unpictured.count(kHostFolder), 1u);
    EXPECT_EQ(model.unpictured.count("/etc/ssl"), 1u);
    EXPECT_EQ(model.files.count(kHostFile), 0u);
    CrashSweep sweep(CrashSweep::Program(
                         {"/bin/sh", "-c", "echo a >/etc/apt/made.tmp && /bin/mv /etc/apt/made.tmp /etc/apt/made"}),
                     {"/etc"}, &model);
    ASSERT_EQ(sweep.Reference(), 0);
    EXPECT_TRUE(sweep.Cut(2).Clean());
    sweep.Restore();
    EXPECT_FALSE(FileExists("/etc/apt/made"));
    EXPECT_FALSE(FileExists("/etc/apt/made.tmp"));
    EXPECT_TRUE(FileExists("/etc/apt/sources.list.d"));
    EXPECT_NONFATAL_FAILURE(SweepChangingAHostFile(),
                            "/etc/ssl/openssl.cnf changed below /etc/ssl, a folder of the host's");
}

// A run changes more than its numbered calls show (a mode, an owner, a
// folder made): the model follows it, so that the next sweep lays its unit
// as that run left it and a cut there is clean.
TEST(CrashSweepModel, FollowsWhatARunChangesWithoutACall)
{
    MkdirP(kToy);
    WriteFile(kToyConf, "old\n", 0644);
    SweepModel model = CrashSweep::WholePicture({kToy});
    ASSERT_EQ(CrashSweep::Follow(CrashSweep::Program({"/bin/sh", "-c",
                                                      "/bin/chmod 600 /etc/toy/conf && /bin/chown 1:1 /etc/toy/conf"
                                                      " && /bin/mkdir -p /etc/toy/made/below"}),
                                 &model),
              0);
    Snapshot held;
    for (const auto &[path, s] : model.files) {
        if (path.rfind(kToy, 0) == 0) {
            held[path] = s;
        }
    }
    EXPECT_EQ(SnapshotDiff(held, TakeTreeSnapshot({kToy})), "");
    CrashSweep sweep(CrashSweep::Program(
                         {"/bin/sh", "-c", "echo x >/etc/toy/other.tmp && /bin/mv /etc/toy/other.tmp /etc/toy/other"}),
                     {kToy}, &model);
    ASSERT_EQ(sweep.Reference(), 0);
    ASSERT_EQ(Ops(sweep), "write /etc/toy/other.tmp\nrename /etc/toy/other.tmp /etc/toy/other\n");
    const SweepOutcome o = sweep.Cut(2);
    EXPECT_TRUE(o.Clean()) << o.Report("toy");
}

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
    EXPECT_EQ(o.differences, std::vector<std::string>{"/etc/toy/conf: content 4 -> 1 bytes, line 1: \"new\" -> \"\""});
    EXPECT_TRUE(o.leftovers.empty());
    EXPECT_EQ(o.Report("toy"),
              "toy cut before 1 write /etc/toy/conf (after the start): differs /etc/toy/conf: "
              "content 4 -> 1 bytes, line 1: \"new\" -> \"\"\n");
}

// The server's runs, a program and a task of the test's, are numbered and
// cut as the test's own are; the server, alive when the switch is set,
// outlives every cut and serves the next run.
TEST(CrashSweepServer, ServedRunsAreCutAndTheServerLivesOn)
{
    MkdirP(kToy);
    RunServer server;
    const struct {
        CrashSweep::Run run;
        const char *szOps;
    } kRuns[] = {
        {server.Program(
             {"/bin/sh", "-c", "c=$(/bin/sed s/old/new/ /etc/toy/conf); printf '%s\\n' \"$c\" >/etc/toy/conf"}),
         "write /etc/toy/conf\n"},
        {server.Forked([](uintptr_t, uintptr_t) {
             std::string text = ReadFile(kToyConf);
             text = text.substr(0, text.find('\n'));
             FILE *pFile = fopen(kToyConf, "we");
             return pFile != nullptr && fprintf(pFile, "%s\n", text == "old" ? "new" : text.c_str()) > 0 &&
                            fclose(pFile) == 0
                        ? 0
                        : -1;
         }),
         "flush /etc/toy/conf\n"},
    };
    for (const auto &r : kRuns) {
        WriteFile(kToyConf, "old\n", 0644);
        CrashSweep sweep(r.run, {kToy});
        ASSERT_EQ(sweep.Reference(), 0);
        ASSERT_EQ(Ops(sweep), r.szOps);
        const SweepOutcome o = sweep.Cut(1);
        EXPECT_TRUE(o.fReached);
        EXPECT_EQ(o.status, 128 + SIGKILL);
        EXPECT_EQ(o.differences,
                  std::vector<std::string>{"/etc/toy/conf: content 4 -> 1 bytes, line 1: \"new\" -> \"\""});
    }
}

// Written to a temporary of a fixed name and renamed: every cut ends as the
// run that was never cut, and the temporary is used again.
TEST_P(CrashSweepTool, ARewriteThroughATemporaryIsClean)
{
    CrashSweep sweep = ToySweep(
        "/bin/sed s/old/new/ /etc/toy/conf >/etc/toy/conf.tmp &&"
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
    CrashSweep sweep = ToySweep(
        "t=$(/bin/mktemp /etc/toy/conf.XXXXXX) && /bin/sed s/old/new/ /etc/toy/conf >$t &&"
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
    CrashSweep sweep = ToySweep(
        "if [ -d /etc/toy/db ]; then /bin/rm -rf /etc/toy/db.old;"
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
    CrashSweep sweep = ToySweep(
        "/bin/mkdir /etc/toy/new.tmp && printf 'new\\n' >/etc/toy/new.tmp/conf &&"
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
        CrashSweep sweep = ToySweep(
            "/bin/sed s/old/new/ /etc/toy/conf >/etc/toy/conf.tmp;"
            " /bin/mv /etc/toy/conf.tmp /etc/toy/conf; exit 0");
        ASSERT_EQ(sweep.Reference(), 0);
        ASSERT_EQ(sweep.FirstWriteSyncRename(), (std::vector<unsigned>{1, 2}));
        const SweepOutcome o = sweep.FailOnce(1, EIO);
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.silentLoss, "/etc/toy/conf: content 4 -> 0 bytes, line 1: \"new\" -> \"<end>\"");
        EXPECT_EQ(o.differences.size(), 1u) << "the next run cannot bring the old content back";
    }
    {
        CrashSweep sweep = ToySweep(
            "/bin/sed s/old/new/ /etc/toy/conf >/etc/toy/conf.tmp &&"
            " /bin/mv /etc/toy/conf.tmp /etc/toy/conf || exit 255");
        ASSERT_EQ(sweep.Reference(), 0);
        for (unsigned n : sweep.FirstWriteSyncRename()) {
            const SweepOutcome o = sweep.FailOnce(n, EIO);
            EXPECT_EQ(o.status, 255);
            EXPECT_TRUE(o.Clean()) << o.Report("toy");
        }
    }
}

// The exemptions' cases change files outside the toy's folder: whole
// pictures (every kept file the case wrote) see them.
class CrashSweepExemption : public ::testing::Test {
protected:
    static CrashSweep ToySweep(const std::string &script)
    {
        MkdirP(kToy);
        WriteFile(kToyConf, "old\n", 0644);
        return CrashSweep(CrashSweep::Program({"/bin/sh", "-c", script}), {kToy});
    }
};

constexpr char kSmbConf[] = "/usr/orva/etc/smb.conf";
constexpr char kSmbConfBak[] = "/usr/orva/etc/smb.conf.bak";
constexpr char kSmbBefore[] = "[global]\n\tworkgroup=WG\n\tadmin users=\n";

// The next boot's run may set the Samba administrators anew: a cut run that
// ends as that run did is clean while that line is all it changes.
TEST_F(CrashSweepExemption, OnlyTheAdministratorsLineMayEndAsTheNextRun)
{
    const struct {
        const char *szSed;
        bool fClean;
    } kCases[] = {
        {"s/admin users=.*/admin users=$v/", true},
        {"s/admin users=.*/admin users=$v/; s/workgroup=.*/workgroup=WG$v/", false},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.szSed);
        MkdirP("/usr/orva/etc");
        WriteFile(kSmbConf, kSmbBefore, 0644);
        MkdirP(kToy);
        WriteFile("/etc/toy/member", "", 0644);
        CrashSweep sweep = ToySweep(std::string("if [ -e /etc/toy/member ]; then v=x; /bin/rm -f /etc/toy/member;"
                                                " else v=; fi; /bin/sed \"") +
                                    c.szSed +
                                    "\" /usr/orva/etc/smb.conf >/usr/orva/etc/smb.conf.tmp &&"
                                    " /bin/mv /usr/orva/etc/smb.conf.tmp /usr/orva/etc/smb.conf");
        ASSERT_EQ(sweep.Reference(), 0);
        ASSERT_EQ(Ops(sweep),
                  "unlink /etc/toy/member\nflush /usr/orva/etc/smb.conf.tmp\n"
                  "rename /usr/orva/etc/smb.conf.tmp /usr/orva/etc/smb.conf\n");
        EXPECT_EQ(sweep.SecondRunChanges().empty(), c.fClean);
        // The member mark gone, smb.conf not yet written: the next run
        // writes it as the next boot's does.
        const SweepOutcome o = sweep.Cut(3);
        EXPECT_EQ(o.Clean(), c.fClean) << o.Report("toy");
    }
}

// A row that failed, and a later one rewriting the account file in another
// order: lines in another order pass, a lost comment line or a changed mode
// does not; the Samba file, which the account files' dump writes without
// comments, may lose those and no entry.
TEST_F(CrashSweepExemption, AFailedRowsReorderedFileKeepsItsLinesAndMode)
{
    const struct {
        const char *szFile;
        const char *szLater;
        const char *szFound;  // "": clean
    } kCases[] = {
        {"/etc/shadow", "/bin/sort $f >/etc/toy/s && /bin/chmod 600 /etc/toy/s && /bin/mv /etc/toy/s $f", ""},
        {"/etc/shadow", "/bin/sort $f >/etc/toy/s && /bin/chmod 644 /etc/toy/s && /bin/mv /etc/toy/s $f",
         "/etc/shadow: mode 600 -> 644"},
        {"/etc/shadow",
         "/bin/grep -v '^#' $f | /bin/sort >/etc/toy/s && /bin/chmod 600 /etc/toy/s && /bin/mv /etc/toy/s $f",
         "/etc/shadow: content 21 -> 14 bytes"},
        {"/usr/orva/etc/private/smbpasswd",
         "/bin/grep -v '^#' $f | /bin/sort >/etc/toy/s && /bin/chmod 600 /etc/toy/s && /bin/mv /etc/toy/s $f", ""},
        {"/usr/orva/etc/private/smbpasswd",
         "/bin/grep -v '^[#a]' $f >/etc/toy/s && /bin/chmod 600 /etc/toy/s && /bin/mv /etc/toy/s $f",
         "/usr/orva/etc/private/smbpasswd: content 21 -> 7 bytes"},
        {"/usr/orva/etc/private/smbpasswd",
         "(/bin/cat $f; echo '# new') >/etc/toy/s && /bin/chmod 600 /etc/toy/s && /bin/mv /etc/toy/s $f",
         "/usr/orva/etc/private/smbpasswd: content 21 -> 27 bytes"},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.szLater);
        MkdirP("/usr/orva/etc/private");
        WriteFile(c.szFile, "b:*:1:\n# kept\na:*:2:\n", 0600);
        CrashSweep sweep = ToySweep(std::string("f=") + c.szFile +
                                    "; st=0; if ! /bin/grep -q new /etc/toy/conf; then"
                                    " /bin/sed s/old/new/ /etc/toy/conf >/etc/toy/conf.tmp &&"
                                    " /bin/mv /etc/toy/conf.tmp /etc/toy/conf || st=255; fi;"
                                    " if [ $st = 255 ]; then " +
                                    c.szLater + "; fi; exit $st");
        ASSERT_EQ(sweep.Reference(), 0);
        ASSERT_EQ(Ops(sweep), "flush /etc/toy/conf.tmp\nrename /etc/toy/conf.tmp /etc/toy/conf\n");
        const SweepOutcome o = sweep.FailOnce(1, EIO);
        EXPECT_EQ(o.status, 255);
        if (*c.szFound == '\0') {
            EXPECT_TRUE(o.Clean()) << o.Report("toy");
        } else {
            ASSERT_EQ(o.differences.size(), 1u) << o.Report("toy");
            EXPECT_EQ(o.differences[0].rfind(c.szFound, 0), 0u) << o.differences[0];
        }
        unlink(c.szFile);
    }
}

// The domain leave after a failed rewrite of smb.conf keeps a copy of it
// without that rewrite's changes (the next run makes them in smb.conf
// alone); a copy missing, or differing in a line the run did not change
// before it, is found.
TEST_F(CrashSweepExemption, TheLeavesCopyMayLackOnlyTheRunsEarlierChanges)
{
    const struct {
        const char *szLeave;
        const char *szFound;  // "": clean
    } kCases[] = {
        {"/bin/cp $f $f.bak", ""},
        {"[ $st = 0 ] && /bin/cp $f $f.bak", "/usr/orva/etc/smb.conf.bak: missing"},
        {"if [ $st = 0 ]; then /bin/cp $f $f.bak; else /bin/sed s/WG/OTHER/ $f >$f.bak; fi",
         "/usr/orva/etc/smb.conf.bak: content"},
        {"if [ $st = 0 ]; then /bin/cp $f $f.bak; else /bin/grep -v global $f >$f.bak; fi",
         "/usr/orva/etc/smb.conf.bak: content"},
        {"/bin/cp $f $f.bak; [ $st = 0 ] || /bin/chmod 600 $f.bak", "/usr/orva/etc/smb.conf.bak: mode 644 -> 600"},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.szLeave);
        MkdirP("/usr/orva/etc");
        WriteFile(kSmbConf, kSmbBefore, 0644);
        unlink(kSmbConfBak);
        MkdirP(kToy);
        WriteFile("/etc/toy/member", "", 0644);
        CrashSweep sweep = ToySweep(std::string("f=/usr/orva/etc/smb.conf; st=0;"
                                                " if ! /bin/grep -q 'admin users=x' $f; then"
                                                " /bin/sed 's/admin users=.*/admin users=x/; s/=WG/=NEW/' $f >$f.tmp &&"
                                                " /bin/mv $f.tmp $f || st=255; fi;"
                                                " if [ -e /etc/toy/member ]; then ") +
                                    c.szLeave + "; /bin/rm -f /etc/toy/member; fi; exit $st");
        ASSERT_EQ(sweep.Reference(), 0);
        ASSERT_EQ(sweep.Calls().at(0).op, "flush");
        ASSERT_EQ(sweep.Calls().at(0).path, "/usr/orva/etc/smb.conf.tmp");
        const SweepOutcome o = sweep.FailOnce(1, EIO);
        EXPECT_EQ(o.status, 255);
        if (*c.szFound == '\0') {
            EXPECT_TRUE(o.Clean()) << o.Report("toy");
        } else {
            ASSERT_EQ(o.differences.size(), 1u) << o.Report("toy");
            EXPECT_EQ(o.differences[0].rfind(c.szFound, 0), 0u) << o.differences[0];
        }
    }
}

// The thumbnail queue's row answers 0 whatever its write did: a request
// lost is no silent loss, a torn one is.
TEST_F(CrashSweepExemption, AQueueMayLoseARequestNotTearIt)
{
    constexpr char kQueue[] = "/var/spool/thumb_create.queue";
    const struct {
        const char *szScript;
        bool fLoss;
    } kCases[] = {
        {"printf 'R:/volume1/photo\\n' >/var/spool/thumb_create.queue; exit 0", false},
        {"printf 'R:/volume1/photo\\n' >/var/spool/thumb_create.queue ||"
         " printf 'R:/vol' >/var/spool/thumb_create.queue; exit 0",
         true},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.szScript);
        MkdirP("/var/spool");
        WriteFile(kQueue, "", 0644);
        CrashSweep sweep = ToySweep(c.szScript);
        ASSERT_EQ(sweep.Reference(), 0);
        ASSERT_EQ(Ops(sweep), "write /var/spool/thumb_create.queue\n");
        const SweepOutcome o = sweep.FailOnce(1, EIO);
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(!o.silentLoss.empty(), c.fLoss) << o.Report("toy");
    }
}

// Failed once at the first write, sync and rename of each rewrite of a file
// (not only of its first), and at each unlink and truncate of a kept file.
TEST_P(CrashSweepTool, EachRewriteUnlinkAndTruncateFails)
{
    CrashSweep sweep = ToySweep(
        "for v in a b; do /bin/sed s/old/$v/ /etc/toy/conf >/etc/toy/conf.tmp &&"
        " /bin/sync /etc/toy/conf.tmp && /bin/mv /etc/toy/conf.tmp /etc/toy/conf; done;"
        " /bin/truncate -s 0 /etc/toy/conf && /bin/rm /etc/toy/conf");
    ASSERT_EQ(sweep.Reference(), 0);
    ASSERT_EQ(Ops(sweep),
              "flush /etc/toy/conf.tmp\nfsync /etc/toy/conf.tmp\nrename /etc/toy/conf.tmp /etc/toy/conf\n"
              "flush /etc/toy/conf.tmp\nfsync /etc/toy/conf.tmp\nrename /etc/toy/conf.tmp /etc/toy/conf\n"
              "truncate /etc/toy/conf\nunlink /etc/toy/conf\n");
    EXPECT_EQ(sweep.FirstWriteSyncRename(), (std::vector<unsigned>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_TRUE(sweep.RewritesAFile());
}

// A row that commits its done-sign in one rewrite of a file and its value
// in a second: make test's chosen set takes it, and the cut between the two
// is found.
TEST_P(CrashSweepTool, ADoneSignBeforeItsValueInOneFileIsFound)
{
    static constexpr char kSettings[] = "/etc/toy/settings.conf";
    MkdirP(kToy);
    WriteFile(kSettings, "value=old\n", 0644);
    CrashSweep sweep = ToySweep(CrashSweep::Forked([] {
        char sz[16];
        if (OLIBCFileGetKeyValue(kSettings, "done", sz, sizeof(sz), OLIB_FILE_KEY_FIRST) > 0) {
            return 0;
        }
        return OLIBCFileSetKeyValue(kSettings, "done", "yes", OLIB_FILE_LINE_FORMAT) < 0 ||
                       OLIBCFileSetKeyValue(kSettings, "value", "new", OLIB_FILE_LINE_FORMAT) < 0
                   ? -1
                   : 0;
    }));
    ASSERT_EQ(sweep.Reference(), 0);
    ASSERT_EQ(sweep.FilesChanged(), std::set<std::string>{kSettings});
    ASSERT_FALSE(sweep.MakesFile());
    Tally tally;
    if (Chosen(sweep)) {
        SweepRow(sweep, "toy", &tally);
    }
    EXPECT_GE(tally.differences, 1u);
    EXPECT_NE(tally.report.find("differs /etc/toy/settings.conf: content"), std::string::npos) << tally.report;
}

INSTANTIATE_TEST_SUITE_P(Pictures, CrashSweepTool, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "Touched" : "Whole"; });
