#!/bin/bash
# The crash sweep (make crash): every call at which a power cut can stop
# `novator -c all` over the old builds 547, 1500 and 2100 (the CrashSweepAll
# cases of novator_tests), CRASH_JOBS shards at once. Prints every finding,
# then one line with the sums: points, differences, leftovers, time. Fails
# on any finding or a case that did not finish.
#
#   CRASH_JOBS=8 tools/crash_sweep.sh build/test
set -u
build=$(cd "$1" && pwd)
jobs=${CRASH_JOBS:-$(nproc)}
out=$build/Testing/crash
rm -rf "$out"
mkdir -p "$out"
start=$(date +%s)
# One slice of each build per shard: the builds' runs differ in length.
for ((i = 0; i < jobs; i++)); do
    ORVA_CRASH_SLICES=$jobs ORVA_CASE_TIMEOUT=0 GTEST_SHARD_INDEX=$i GTEST_TOTAL_SHARDS=$jobs \
        "$build/tests/novator_tests" --gtest_filter='CrashSweepAll.*' >"$out/shard$i.log" 2>&1 &
done
wait
end=$(date +%s)

cat "$out"/shard*.log | grep -E '^build [0-9]+ (cut before|E[A-Z]+ at|second run) ' | sort -t' ' -k2,2n -k5,5n
cat "$out"/shard*.log | awk -v cases=$((3 * jobs)) -v secs=$((end - start)) '
    /^crash sweep build [0-9]+: / {
        n++
        for (i = 1; i <= NF; i++) {
            v = $(i - 1) + 0
            if ($i == "cut,") cut += v
            else if ($i == "failed,") failed += v
            else if ($i == "differences,") diffs += v
            else if ($i == "leftovers,") left += v
            else if ($i == "silent") silent += v
            else if ($i == "unreached,") unreached += v
        }
    }
    END {
        printf "crash sweep: %d points (%d cut, %d failed with EIO), %d differences, %d leftovers, %d silent losses, %d unreached, %d s\n",
            cut + failed, cut, failed, diffs, left, silent, unreached, secs
        if (n != cases) printf "crash sweep: %d of %d cases finished (logs in '"$out"')\n", n, cases
        exit (n != cases || diffs + left + silent + unreached > 0)
    }'
