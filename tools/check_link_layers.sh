#!/bin/bash
# Checks that the project's libraries link only downwards: each library may
# refer only to symbols of itself and of the project libraries it declares
# (directly or through them), and no library may reach itself through its
# declarations. A lower library calling a higher one fails here even when
# the final programs happen to link.
#
# Declared layers, bottom up: orva_base < orva_storage < orva_account <
# orva_net < orva_share < orva_copy < orva_shareset < orva_backup < novator.
#
#   check_link_layers.sh NM CONFIG [LIB=DEP,DEP ...]
#     CONFIG: one line per library, "name|archive|dep,dep,..." (written by
#     the build); LIB=...: replaces a library's declared deps (self-tests).
set -euo pipefail
nm=$1
config=$2
shift 2

declare -A archive deps
while IFS='|' read -r name path list; do
    [ -n "$name" ] || continue
    archive[$name]=$path
    deps[$name]=$list
done <"$config"
for o in "$@"; do
    deps[${o%%=*}]=${o#*=}
done

{
    for lib in "${!archive[@]}"; do
        echo "L $lib ${deps[$lib]:-}"
        # Strong global definitions and undefined references; weak ones
        # (inline functions, templates) may stand in several libraries.
        "$nm" -gP "${archive[$lib]}" | awk -v lib="$lib" '
            NF >= 2 && length($2) == 1 {
                if ($2 == "U") print "U " lib " " $1
                else if ($2 ~ /^[TDBRGSC]$/) print "D " lib " " $1
            }'
    done
} | awk '
    $1 == "L" { libs[$2] = 1; n = split($3, a, ","); for (i = 1; i <= n; i++) if (a[i] != "") reach[$2, a[i]] = 1; next }
    $1 == "D" { def[$3] = $2; next }
    $1 == "U" { nref++; rlib[nref] = $2; rsym[nref] = $3 }
    END {
        for (k in libs) for (i in libs) for (j in libs)
            if ((i, k) in reach && (k, j) in reach) reach[i, j] = 1
        bad = 0
        for (l in libs) if ((l, l) in reach) { print "cycle: " l " reaches itself through the libraries it links"; bad = 1 }
        for (r = 1; r <= nref; r++) {
            l = rlib[r]; s = rsym[r]
            if (!(s in def) || def[s] == l || (l, def[s]) in reach) continue
            pair = l " -> " def[s]
            if (++shown[pair] <= 5) print l " refers to " s " of " def[s] ", which it may not link"
            bad = 1
        }
        if (bad) exit 1
        print "libraries link only downwards"
    }'
