#!/bin/bash
# Runs every fuzz target of a libFuzzer build (make fuzz) for FUZZ_SECONDS,
# FUZZ_JOBS at once, each inside its own appliance root, starting from its
# seeds (fuzz/<target>/, reproducers included). New inputs are kept in
# BUILD/run/<target>/corpus, crashes in BUILD/run/<target>/artifacts, the
# fuzzer's output in BUILD/run/<target>/log. Ends with one line per target
# (executions, coverage) and fails when any target found a fault.
#
#   FUZZ_SECONDS=300 FUZZ_JOBS=4 tools/fuzz.sh build/fuzz [target...]
set -u
build=$(cd "$1" && pwd)
shift
src=$(cd "$(dirname "$0")/.." && pwd)
seconds=${FUZZ_SECONDS:-60}
jobs=${FUZZ_JOBS:-4}
run=$build/run
mkdir -p "$run"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for f in "$src"/fuzz/*.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi

one() {  # target
    local t=$1 dir=$run/$1
    mkdir -p "$dir/corpus" "$dir/artifacts"
    "$build/tests/orva-sandbox" --rw "$dir" -- "$build/fuzz/fuzz_$t" \
        -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 -print_final_stats=1 \
        -artifact_prefix="$dir/artifacts/" "$dir/corpus" "$src/fuzz/$t" >"$dir/log" 2>&1
    echo $? >"$dir/status"
}
export -f one
export build src seconds run

printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'one {}'

fail=0
printf '%-22s %12s %8s %8s  %s\n' target executions cov ft result
for t in "${targets[@]}"; do
    dir=$run/$t
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log" | tail -1)
    last=$(grep -E '^#[0-9]+' "$dir/log" | grep -E 'cov: ' | tail -1)
    cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
    ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
    status=$(cat "$dir/status" 2>/dev/null || echo '?')
    result=ok
    if [ "$status" != 0 ]; then
        result="FAULT (status $status): see $dir/log and $dir/artifacts/"
        fail=1
    fi
    printf '%-22s %12s %8s %8s  %s\n' "$t" "${execs:-?}" "${cov:-?}" "${ft:-?}" "$result"
done
if [ $fail -ne 0 ]; then
    echo "Minimise a crash with: $build/tests/orva-sandbox --rw DIR -- $build/fuzz/fuzz_<target> -minimize_crash=1 -runs=10000 <artifact>"
    echo "and keep the result as fuzz/<target>/regressions/<name> once the fault is mended."
fi
exit $fail
