#!/usr/bin/env bash
# The closing lines of `make test`: wall time, the ten slowest cases and the
# summed case time (from the case runner's records), then the cases' results
# alone on the last line.
#   test_summary.sh <case times file> <start> <tests start> <end>   (epoch seconds)
times=$1 start=$2 tests=$3 end=$4
echo "make test: $((end - start)) s wall (build $((tests - start)) s, tests $((end - tests)) s)"
[ -s "$times" ] || exit 0
echo "slowest cases:"
sort -t$'\t' -k1,1 -g -r "$times" | head -n 10 | awk -F'\t' '{ printf "%8.1f s  %s  %s%s\n", $1, $3, $4, $2 == "passed" ? "" : "  (" $2 ")" }'
awk -F'\t' '{ n++; sum += $1; if ($2 == "passed") ok++ }
	END { printf "summed case time: %.0f s\n", sum; printf "cases: %d passed, %d failed\n", ok, n - ok }' "$times"
