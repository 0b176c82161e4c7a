// The string list and the string hash against the standard containers:
// list push/find against std::vector<std::string> plus sort, hash set/get
// against std::unordered_map<std::string, std::string>, for 10, 1,000 and
// 100,000 items.
#include <stdio.h>

#include <algorithm>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_ratio.h"

#include "orva/base.h"

namespace {

// Account-like names in a fixed shuffled order.
const std::vector<std::string> &Names(size_t n)
{
    // The outer vector is built with three slots and not resized afterwards, so the reference
    // returned for one size stays valid while another size is filled.
    static std::vector<std::vector<std::string>> cache(3);
    // Any size other than 10 or 1000 lands in slot 2. Two different sizes sharing that slot would
    // both get the names of whichever came first, so a new size needs its own slot.
    size_t slot = n == 10 ? 0 : n == 1000 ? 1 : 2;
    auto &v = cache[slot];
    if (v.empty()) {
        char sz[32];
        for (size_t i = 0; i < n; i++) {
            // The multiplier and the modulus share no factor, so the names are distinct for all
            // sizes used here. For example, i = 1 gives user0007919, and i = 1263 gives 10001697 -
            // 10000019 = 1678, thus user0001678.
            snprintf(sz, sizeof(sz), "user%07zu", i * 7919 % 10000019);
            v.emplace_back(sz);
        }
        // The fixed seed gives the same order on each run with the same standard library, so the
        // sorted and unsorted cases can be compared between runs.
        std::shuffle(v.begin(), v.end(), std::mt19937(42));
    }
    return v;
}

// Builds a list of all names, which the caller frees with OLIBCSzListFree. The mode is set while
// the list is still empty, so a sorted list is kept in order push by push. Push takes the address
// of the pointer, so psl is handed out after the last push and no earlier copy of it is kept.
OLIBSZLIST *ListOf(const std::vector<std::string> &names, int mode)
{
    OLIBSZLIST *psl = OLIBCSzListAlloc(0);
    OLIBCSzListSort(psl, mode);
    for (const auto &s : names) {
        OLIBCSzListPush(&psl, s.c_str());
    }
    return psl;
}

// For benchmarks whose iteration handles the whole set of names: multiplying by n makes the
// reported rate one per name, comparable with the find and get benchmarks, which handle one name
// per iteration.
void Items(benchmark::State &state, size_t n)
{
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}

// ---- list push: unsorted and sorted, against push_back (and one sort) ----

void BM_ListPush(benchmark::State &state)
{
    const auto &names = Names(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        OLIBSZLIST *psl = ListOf(names, OLIB_LIST_SORT_NONE);
        benchmark::DoNotOptimize(psl);
        // Freeing is part of the timed work, as the vector's destructor is in BM_VectorPush.
        OLIBCSzListFree(psl);
    }
    Items(state, names.size());
}

void BM_VectorPush(benchmark::State &state)
{
    const auto &names = Names(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        // No reserve: the vector's regrowth is part of the measured cost.
        std::vector<std::string> v;
        for (const auto &s : names) {
            v.push_back(s);
        }
        benchmark::DoNotOptimize(v.data());
    }
    Items(state, names.size());
}

void BM_ListPushSorted(benchmark::State &state)
{
    const auto &names = Names(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        // The order is maintained during the pushes here, while the baseline BM_VectorPushSort
        // sorts once at the end.
        OLIBSZLIST *psl = ListOf(names, OLIB_LIST_SORT_STR);
        benchmark::DoNotOptimize(psl);
        OLIBCSzListFree(psl);
    }
    Items(state, names.size());
}

void BM_VectorPushSort(benchmark::State &state)
{
    const auto &names = Names(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        std::vector<std::string> v;
        for (const auto &s : names) {
            v.push_back(s);
        }
        std::sort(v.begin(), v.end());
        benchmark::DoNotOptimize(v.data());
    }
    Items(state, names.size());
}

// Pushing the whole list unsorted and sorting it once, the cheaper way to
// build a large sorted list.
void BM_ListPushThenSort(benchmark::State &state)
{
    const auto &names = Names(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        OLIBSZLIST *psl = ListOf(names, OLIB_LIST_SORT_NONE);
        // The same final order as BM_ListPushSorted, reached by one sort after the last push.
        OLIBCSzListSort(psl, OLIB_LIST_SORT_STR);
        benchmark::DoNotOptimize(psl);
        OLIBCSzListFree(psl);
    }
    Items(state, names.size());
}

// ---- list find: one lookup per iteration, every name in turn --------------

void BM_ListFindSorted(benchmark::State &state)
{
    const auto &names = Names(static_cast<size_t>(state.range(0)));
    // The list is built before the loop, so the timings hold look-ups alone.
    OLIBSZLIST *psl = ListOf(names, OLIB_LIST_SORT_STR);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(OLIBCSzListFind(psl, names[i].c_str()));
        // Wraps without a division, which would add to a very short timed body: with 10 names,
        // index 9 is followed by 0.
        i = i + 1 == names.size() ? 0 : i + 1;
    }
    OLIBCSzListFree(psl);
    state.SetItemsProcessed(state.iterations());
}

void BM_VectorFindSorted(benchmark::State &state)
{
    const auto &names = Names(static_cast<size_t>(state.range(0)));
    std::vector<std::string> v(names);
    std::sort(v.begin(), v.end());
    size_t i = 0;
    for (auto _ : state) {
        // Each name looked up is in v, so the position found is that of the name itself. For
        // 100,000 names this takes about 17 halvings.
        benchmark::DoNotOptimize(std::lower_bound(v.begin(), v.end(), names[i]));
        i = i + 1 == names.size() ? 0 : i + 1;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ListFindUnsorted(benchmark::State &state)
{
    const auto &names = Names(static_cast<size_t>(state.range(0)));
    OLIBSZLIST *psl = ListOf(names, OLIB_LIST_SORT_NONE);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(OLIBCSzListFind(psl, names[i].c_str()));
        i = i + 1 == names.size() ? 0 : i + 1;
    }
    OLIBCSzListFree(psl);
    state.SetItemsProcessed(state.iterations());
}

void BM_VectorFindUnsorted(benchmark::State &state)
{
    const auto &names = Names(static_cast<size_t>(state.range(0)));
    std::vector<std::string> v(names);
    size_t i = 0;
    for (auto _ : state) {
        // The vector has the same order as names, so look-up i stops after i + 1 compares, on
        // average 5.5 for 10 names. A run ending before the first wrap has seen just the cheaper
        // front positions.
        benchmark::DoNotOptimize(std::find(v.begin(), v.end(), names[i]));
        i = i + 1 == names.size() ? 0 : i + 1;
    }
    state.SetItemsProcessed(state.iterations());
}

// ---- hash set/get ----------------------------------------------------------

void BM_HashSet(benchmark::State &state)
{
    const auto &names = Names(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        // A fresh hash per iteration: the names are distinct, so each set adds an entry and none
        // replaces a value. The table's growth and its release are timed too.
        OLIBSZHASH *psh = OLIBCSzHashAlloc(0);
        for (const auto &s : names) {
            OLIBCSzHashSetValue(&psh, s.c_str(), "/volume1/homes");
        }
        benchmark::DoNotOptimize(psh);
        OLIBCSzHashFree(psh);
    }
    Items(state, names.size());
}

void BM_MapSet(benchmark::State &state)
{
    const auto &names = Names(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        std::unordered_map<std::string, std::string> m;
        for (const auto &s : names) {
            // Inserts an empty string and then assigns the value. Names and value are at most 14
            // characters long, which the common standard libraries store inside the string object
            // without a separate allocation.
            m[s] = "/volume1/homes";
        }
        benchmark::DoNotOptimize(m.size());
    }
    Items(state, names.size());
}

void BM_HashGet(benchmark::State &state)
{
    const auto &names = Names(static_cast<size_t>(state.range(0)));
    OLIBSZHASH *psh = OLIBCSzHashAlloc(0);
    for (const auto &s : names) {
        // Filled before the timed loop with the same entries as BM_MapGet, so both look up the
        // same keys in the same order and each look-up is a hit.
        OLIBCSzHashSetValue(&psh, s.c_str(), "/volume1/homes");
    }
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(OLIBCSzHashGetValue(psh, names[i].c_str()));
        i = i + 1 == names.size() ? 0 : i + 1;
    }
    OLIBCSzHashFree(psh);
    state.SetItemsProcessed(state.iterations());
}

void BM_MapGet(benchmark::State &state)
{
    const auto &names = Names(static_cast<size_t>(state.range(0)));
    std::unordered_map<std::string, std::string> m;
    for (const auto &s : names) {
        m[s] = "/volume1/homes";
    }
    size_t i = 0;
    for (auto _ : state) {
        // The caller holds a C string, as the hash's callers do.
        benchmark::DoNotOptimize(m.find(names[i].c_str()));
        i = i + 1 == names.size() ? 0 : i + 1;
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

// Continues the expression that BENCHMARK leaves open. Each Arg becomes state.range(0) and a
// suffix of the reported name, such as BM_ListPush/1000. A size added here also needs a slot in
// Names and an entry in main's size list.
#define SIZES ->Arg(10)->Arg(1000)->Arg(100000)
BENCHMARK(BM_ListPush) SIZES;
BENCHMARK(BM_VectorPush) SIZES;
BENCHMARK(BM_ListPushSorted) SIZES;
BENCHMARK(BM_ListPushThenSort) SIZES;
BENCHMARK(BM_VectorPushSort) SIZES;
BENCHMARK(BM_ListFindSorted) SIZES;
BENCHMARK(BM_VectorFindSorted) SIZES;
BENCHMARK(BM_ListFindUnsorted) SIZES;
BENCHMARK(BM_VectorFindUnsorted) SIZES;
BENCHMARK(BM_HashSet) SIZES;
BENCHMARK(BM_MapSet) SIZES;
BENCHMARK(BM_HashGet) SIZES;
BENCHMARK(BM_MapGet) SIZES;

// The documented algorithms fix the shape of these: no aim is set, the
// ratios show where the library stands against the standard containers.
int main(int argc, char **argv)
{
    // Library benchmark first, its baseline second. BM_VectorPushSort is the baseline for both
    // ways of building a sorted list.
    const char *const rgPairs[][2] = {
        {"BM_ListPush", "BM_VectorPush"},           {"BM_ListPushSorted", "BM_VectorPushSort"},
        {"BM_ListPushThenSort", "BM_VectorPushSort"}, {"BM_ListFindSorted", "BM_VectorFindSorted"},
        {"BM_ListFindUnsorted", "BM_VectorFindUnsorted"}, {"BM_HashSet", "BM_MapSet"},
        {"BM_HashGet", "BM_MapGet"},
    };
    std::vector<orvabench::Comparison> comparisons;
    for (const auto &pair : rgPairs) {
        for (const char *szSize : {"10", "1000", "100000"}) {
            // The names must match the reported ones exactly, so the size is appended as Google
            // Benchmark does. Seven pairs at three sizes make 21 comparisons.
            comparisons.push_back({std::string(pair[0]) + "/" + szSize, std::string(pair[1]) + "/" + szSize, 0});
        }
    }
    return orvabench::RunWithRatios(argc, argv, comparisons);
}
