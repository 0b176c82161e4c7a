#!/bin/bash
# Checks that the project's libraries link only downwards and that their
# folders show where code lives:
#  - each library refers only to symbols of itself and of the project
#    libraries it declares (directly or through them), and no library reaches
#    itself through its declarations. A lower library calling a higher one
#    fails here even when the final programs happen to link;
#  - every function a library's public headers (include/orva/) declare is
#    defined by that library's archive, with C linkage;
#  - no source of a library includes a header of a library it may not link,
#    nor a header of another library outside that library's include/.
#
# Declared layers, bottom up: orva_base < orva_storage < orva_account <
# orva_net < orva_share < orva_copy < orva_shareset < orva_accountset <
# orva_backup < novator.
#
#   check_link_layers.sh NM CC CONFIG [LIB=DEP,DEP ...] [LIB+h=HEADER ...]
#                                     [LIB+src=FILE ...]
#     CC: a GCC that lists a header's declarations (-aux-info).
#     CONFIG: one line per library, "name|archive|dep,...|source dir|include
#     dir,..." (written by the build).
#     LIB=...: replaces a library's declared deps; LIB+h=HEADER counts HEADER
#     among the library's public headers; LIB+src=FILE among its sources
#     (the self-tests).
set -euo pipefail
nm=$1
cc=$2
config=$3
shift 3

declare -A archive deps srcdir incdirs extrah extrasrc
while IFS='|' read -r name path list src incs; do
    [ -n "$name" ] || continue
    archive[$name]=$path
    deps[$name]=$list
    srcdir[$name]=$src
    incdirs[$name]=$incs
done <"$config"
for o in "$@"; do
    case $o in
    *+h=*) extrah[${o%%+h=*}]+=" $(realpath "${o#*+h=}")" ;;
    *+src=*) extrasrc[${o%%+src=*}]+=" $(realpath "${o#*+src=}")" ;;
    *) deps[${o%%=*}]=${o#*=} ;;
    esac
done

# Every library's public header folder, for the declaration lists.
pubincs=()
for lib in "${!archive[@]}"; do
    pubincs+=("-I${srcdir[$lib]}/include")
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

{
    for lib in "${!archive[@]}"; do
        src=${srcdir[$lib]}
        echo "L $lib ${deps[$lib]:-}"
        echo "S $lib $src/"
        echo "P $lib ${incdirs[$lib]:-}"
        # Strong global definitions and undefined references; weak ones
        # (inline functions, templates) may stand in several libraries.
        "$nm" -gP "${archive[$lib]}" | awk -v lib="$lib" '
            NF >= 2 && length($2) == 1 {
                if ($2 == "U") print "U " lib " " $1
                else if ($2 ~ /^[TDBRGSC]$/) print "D " lib " " $1
            }'

        # The functions its public headers declare, as a C compiler sees
        # them (so a declaration without C linkage names an unmangled
        # symbol the archive lacks).
        headers=()
        [ -d "$src/include/orva" ] && headers=("$src"/include/orva/*.h)
        for h in ${extrah[$lib]:-}; do headers+=("$h"); done
        if [ ${#headers[@]} -gt 0 ]; then
            tu=$tmp/$lib.c
            for h in "${headers[@]}"; do echo "#include \"$(realpath "$h")\""; done >"$tu"
            if ! "$cc" -x c -std=gnu11 -fsyntax-only -DORVA_SRC='"check"' "${pubincs[@]}" \
                -aux-info "$tmp/$lib.aux" "$tu" >"$tmp/$lib.err" 2>&1; then
                echo "X $lib the public headers do not compile as C: $(head -c 300 "$tmp/$lib.err" | tr '\n' ' ')"
            else
                # "/* FILE:LINE:NC */ extern TYPE NAME (ARGS);" of its headers.
                printf '%s\n' "${headers[@]}" | xargs realpath | awk -v lib="$lib" '
                    FNR == NR { mine[$0] = 1; next }
                    $1 == "/*" && $2 ~ /:NC$/ {
                        h = $2; sub(/:[0-9]+:NC$/, "", h)
                        if (!(h in mine)) next
                        line = $0; sub(/^\/\* [^ ]* \*\/ /, "", line)
                        if (line !~ /^extern /) next
                        p = index(line, " (")
                        if (p == 0) next
                        n = split(substr(line, 1, p - 1), w, /[ *]+/)
                        print "H " lib " " w[n] " " h
                    }' - "$tmp/$lib.aux"
            fi
        fi

        # Every project include of its sources: "I lib file name".
        # shellcheck disable=SC2086
        grep -rHE --include='*.cpp' --include='*.h' '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' \
            "$src" ${extrasrc[$lib]:-} |
            sed -n 's/^\([^:]*\):[[:space:]]*#[[:space:]]*include[[:space:]]*["<]\([^">]*\)[">].*/I '"$lib"' \1 \2/p'
    done
    # The files of the libraries' folders, to resolve the includes.
    for lib in "${!archive[@]}"; do
        find "${srcdir[$lib]}" \( -name '*.cpp' -o -name '*.h' \) -printf 'F %p\n'
    done
} | awk '
    function norm(p,    n, a, i, o, k, r) {
        n = split(p, a, "/"); k = 0
        for (i = 1; i <= n; i++) {
            if (a[i] == "" && i > 1 || a[i] == ".") continue
            if (a[i] == ".." && k > 0 && o[k] != "..") { k--; continue }
            o[++k] = a[i]
        }
        r = o[1]; for (i = 2; i <= k; i++) r = r "/" o[i]
        return r
    }
    function owner(p,    l, best) {
        best = ""
        for (l in sdir) if (index(p, sdir[l]) == 1 && (best == "" || length(sdir[l]) > length(sdir[best]))) best = l
        return best
    }
    $1 == "L" { libs[$2] = 1; n = split($3, a, ","); for (i = 1; i <= n; i++) if (a[i] != "") reach[$2, a[i]] = 1; next }
    $1 == "S" { sdir[$2] = $3; next }
    $1 == "P" { pinc[$2] = $3; next }
    $1 == "D" { def[$3] = $2; next }
    $1 == "U" { nref++; rlib[nref] = $2; rsym[nref] = $3; next }
    $1 == "H" { ndecl++; dlib[ndecl] = $2; dsym[ndecl] = $3; dhdr[ndecl] = $4; next }
    $1 == "X" { xmsg[++nx] = $0; next }
    $1 == "I" { ninc++; ilib[ninc] = $2; ifile[ninc] = $3; iname[ninc] = $4; next }
    $1 == "F" { files[$2] = 1; next }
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
        for (x = 1; x <= nx; x++) { sub(/^X /, "", xmsg[x]); print xmsg[x]; bad = 1 }
        for (d = 1; d <= ndecl; d++) {
            l = dlib[d]; s = dsym[d]
            if ((s in def) && def[s] == l) continue
            h = dhdr[d]; sub(/.*\/include\//, "", h)
            where = (s in def) ? ", " def[s] " does" : ""
            if (++shownd[l] <= 10) print l " declares " s " in " h " but does not define it" where
            bad = 1
        }
        for (i = 1; i <= ninc; i++) {
            l = ilib[i]; f = ifile[i]; inc = iname[i]
            dir = f; sub(/\/[^\/]*$/, "", dir)
            p = norm(dir "/" inc)
            if (!(p in files)) {
                p = ""
                n = split(pinc[l], a, ",")
                for (k = 1; k <= n && p == ""; k++) if (a[k] != "" && norm(a[k] "/" inc) in files) p = norm(a[k] "/" inc)
            }
            # A header of a library whose folder the build does not name
            # still counts: the include shows the intent.
            if (p == "") for (x in sdir) if (p == "" && (sdir[x] "include/" inc) in files) p = sdir[x] "include/" inc
            if (p == "") continue
            o = owner(p)
            if (o == "" || o == l) continue
            rel = f; sub(/.*\/(sdk|novator)\//, "", rel)
            if (index(p, sdir[o] "include/") == 1) {
                if ((l, o) in reach) continue
                msg = l " includes " inc " of " o ", which it may not link (" rel ")"
            } else {
                msg = l " includes " inc ", a private header of " o " (" rel ")"
            }
            if (++showni[l, o] <= 5) print msg
            bad = 1
        }
        if (bad) exit 1
        print "libraries link only downwards, define what their headers declare and include no header from above"
    }'
