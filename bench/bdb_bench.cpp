// A cache of 100,000 records built and then looked up at 100,000 random keys,
// through the wrappers (scrambled values, growable read buffers) and through
// the bare 1.85 calls. Runs on a scratch folder of the build machine (not an
// appliance root): the folder is made under $TMPDIR and removed at the end.
#include <db_185.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_ratio.h"

#include "orva/base.h"

namespace {

// Measures what the wrapped database calls cost over direct ones, once for building a file and
// once for reading it. The first D() call generates the keys, values and lookup order, which the
// four benchmarks then share, each writing its own file in the scratch folder. The lookup
// benchmarks fill their file with the matching build function before timing starts. At the end
// main sets each wrapped time against its raw counterpart.
constexpr int kRecords = 100000;

struct Data {
    std::string dir;
    std::vector<std::string> keys;     // with their NUL, as the caches store them
    std::vector<std::string> values;
    std::vector<int> lookups;          // random record numbers
    Data()
    {
        const char *szTmp = getenv("TMPDIR");
        std::string tmpl = std::string(szTmp != nullptr ? szTmp : "/tmp") + "/orva-bdb-bench.XXXXXX";
        if (mkdtemp(tmpl.data()) == nullptr) {
            perror("mkdtemp");
            exit(1);
        }
        dir = tmpl;
        std::mt19937 rng(42);
        for (int i = 0; i < kRecords; i++) {
            char szKey[32];
            // 7919 shares no factor with 100,000, so the remainder takes each number once, out of
            // order: i = 1 gives USER0007919, i = 13 gives 102,947 - 100,000, so USER0002947. The
            // keys are thus unique, and the largest product, about 792 million, still fits an int.
            snprintf(szKey, sizeof(szKey), "USER%07d", (i * 7919) % kRecords);
            keys.emplace_back(szKey, strlen(szKey) + 1);
            char szValue[96];
            snprintf(szValue, sizeof(szValue), "user%07d:x:%d:100:User number %d:/home/user%07d:/bin/sh", i,
                     1024 + i, i, i);
            values.emplace_back(szValue, strlen(szValue) + 1);
        }
        std::uniform_int_distribution<int> pick(0, kRecords - 1);
        for (int i = 0; i < kRecords; i++) {
            lookups.push_back(pick(rng));
        }
    }
    ~Data()
    {
        std::string cmd = "rm -rf '" + dir + "'";
        if (system(cmd.c_str()) != 0) {
            fprintf(stderr, "could not remove %s\n", dir.c_str());
        }
    }
};

// Built on first use, which in each benchmark comes before the timed loop, so generating the data
// is not measured. The child that RunWithRatios forks to list the names runs no benchmark and so
// makes no folder.
Data &D()
{
    static Data d;
    return d;
}

void BuildWrapped(const std::string &path)
{
    // Without this, every iteration after the first would write into a database that already holds
    // these keys. The first time there is no file, so the result is ignored.
    unlink(path.c_str());
    OLIBBDB *pDb = OLIBCBdbOpen(path.c_str(), O_RDWR | O_CREAT, 0);
    if (pDb == nullptr) {
        fprintf(stderr, "OLIBCBdbOpen failed 0x%04X\n", OLIBCErrGet());
        exit(1);
    }
    for (int i = 0; i < kRecords; i++) {
        const std::string &k = D().keys[i], &v = D().values[i];
        if (OLIBCBdbSet(pDb, k.data(), k.size(), v.data(), v.size()) != 0) {
            fprintf(stderr, "OLIBCBdbSet failed 0x%04X\n", OLIBCErrGet());
            exit(1);
        }
    }
    if (OLIBCBdbClose(pDb) != 0) {
        exit(1);
    }
}

void BuildRaw(const std::string &path)
{
    unlink(path.c_str());
    DB *db = dbopen(path.c_str(), O_RDWR | O_CREAT, 0644, DB_BTREE, nullptr);
    if (db == nullptr) {
        perror("dbopen");
        exit(1);
    }
    for (int i = 0; i < kRecords; i++) {
        const std::string &k = D().keys[i], &v = D().values[i];
        // DBT has a plain void pointer, hence the const_cast; put only reads the bytes.
        DBT key = {const_cast<char *>(k.data()), k.size()};
        DBT value = {const_cast<char *>(v.data()), v.size()};
        if (db->put(db, &key, &value, 0) != 0) {
            perror("put");
            exit(1);
        }
    }
    // Closing writes the cached pages out, so it belongs to the timed build and its failure
    // counts.
    if (db->close(db) != 0) {
        exit(1);
    }
}

void BM_BuildWrapped(benchmark::State &state)
{
    const std::string path = D().dir + "/wrapped.db";
    for (auto _ : state) {
        BuildWrapped(path);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_BuildRaw(benchmark::State &state)
{
    const std::string path = D().dir + "/raw.db";
    for (auto _ : state) {
        BuildRaw(path);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_LookupWrapped(benchmark::State &state)
{
    const std::string path = D().dir + "/lookup-wrapped.db";
    BuildWrapped(path);
    OLIBBDB *pDb = OLIBCBdbOpen(path.c_str(), O_RDWR, 0);
    void *pValue = nullptr;
    size_t cbValue = 0;
    for (auto _ : state) {
        size_t cbTotal = 0;
        for (int i : D().lookups) {
            const std::string &k = D().keys[i];
            if (OLIBCBdbGet(pDb, k.data(), k.size(), &pValue, &cbValue) != 0) {
                exit(1);
            }
            cbTotal += cbValue;
        }
        benchmark::DoNotOptimize(cbTotal);
    }
    OLIBCBdbFree(pValue);
    OLIBCBdbClose(pDb);
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_LookupRaw(benchmark::State &state)
{
    const std::string path = D().dir + "/lookup-raw.db";
    BuildRaw(path);
    DB *db = dbopen(path.c_str(), O_RDWR, 0644, DB_BTREE, nullptr);
    for (auto _ : state) {
        size_t cbTotal = 0;
        for (int i : D().lookups) {
            const std::string &k = D().keys[i];
            DBT key = {const_cast<char *>(k.data()), k.size()};
            // A successful get points this at memory the library owns: nothing is freed here, and
            // the size is read before the next call.
            DBT value;
            if (db->get(db, &key, &value, 0) != 0) {
                exit(1);
            }
            cbTotal += value.size;
        }
        benchmark::DoNotOptimize(cbTotal);
    }
    db->close(db);
    state.SetItemsProcessed(state.iterations() * kRecords);
}

}  // namespace

// Without UseRealTime, Recorder keeps CPU time for these four, so waiting for the disk does not
// enter the ratios.
BENCHMARK(BM_BuildWrapped)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BuildRaw)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LookupWrapped)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LookupRaw)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char **argv)
{
    // For example, 55 ms against 50 ms gives 1.10x and meets the aim, 65 ms gives 1.30x and prints
    // MISSED; the exit status is 0 either way.
    return orvabench::RunWithRatios(argc, argv, {
        {"BM_BuildWrapped", "BM_BuildRaw", 1.2},
        {"BM_LookupWrapped", "BM_LookupRaw", 1.2},
    });
}
