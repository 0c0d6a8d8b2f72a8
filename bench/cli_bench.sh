#!/bin/sh
# The kvo tool beside GNU grep (and grep -P) and ripgrep on a text of about 200 MB built
# from a corpus at run time: a fixed string, a caseless word, a regular expression with a
# group, and -c over 20 files. Prints a table of mean times (hyperfine, output through a
# pipe so that no program can tell it is thrown away), each time's ratio to GNU grep's,
# and peak memory (GNU time, when installed).
#
#   bench/cli_bench.sh [KVO] [CORPUS_DIR] [MEGABYTES]
#
# KVO defaults to build/bench/bin/kvo, CORPUS_DIR to ../shared/corpus beside the
# repository. Peers that are not installed are left out of the table.
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
kvo=${1:-$here/build/bench/bin/kvo}
corpus=${2:-$here/../shared/corpus}
megabytes=${3:-200}
for tool in hyperfine python3; do
    command -v $tool >/dev/null || { echo "cli_bench: $tool is needed" >&2; exit 2; }
done
[ -x "$kvo" ] || { echo "cli_bench: no kvo at $kvo (build it first)" >&2; exit 2; }
ls "$corpus"/*.txt >/dev/null 2>&1 || { echo "cli_bench: no corpus in $corpus" >&2; exit 2; }

work=$(mktemp -d /tmp/kvo-cli-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT INT TERM
# The corpus files repeated to the wanted size, then cut into 20 files of whole lines.
: >"$work/text"
while [ "$(stat -c %s "$work/text")" -lt $((megabytes * 1000000)) ]; do
    cat "$corpus"/*.txt >>"$work/text"
done
mkdir "$work/parts"
split -n l/20 -d "$work/text" "$work/parts/part"

have() { command -v "$1" >/dev/null 2>&1; }
grepP=no
if have grep && echo a | grep -P a >/dev/null 2>&1; then grepP=yes; fi

# One row: a label, then "name<TAB>command" lines for each program.
rows="$work/rows"
: >"$rows"
row() {
    label=$1
    shift
    for entry in "$@"; do printf '%s\t%s\n' "$label" "$entry" >>"$rows"; done
}
T=$work/text
P="$work/parts/part*"
row "fixed string 'return'" \
    "kvo	$kvo grep -F return $T" \
    "grep	grep -F return $T" \
    "rg	rg -F return $T"
row "caseless word 'function'" \
    "kvo	$kvo grep -i -w function $T" \
    "grep	grep -i -w function $T" \
    "grep -P	grep -P -i -w function $T" \
    "rg	rg -i -w function $T"
row "regex with a group '([a-z]+)ing '" \
    "kvo	$kvo grep '([a-z]+)ing ' $T" \
    "grep	grep -E '([a-z]+)ing ' $T" \
    "grep -P	grep -P '([a-z]+)ing ' $T" \
    "rg	rg '([a-z]+)ing ' $T"
row "-c over 20 files '([a-z]+)ing '" \
    "kvo	$kvo grep -c '([a-z]+)ing ' $P" \
    "kvo -j 1	$kvo grep -j 1 -c '([a-z]+)ing ' $P" \
    "grep	grep -c -E '([a-z]+)ing ' $P" \
    "grep -P	grep -c -P '([a-z]+)ing ' $P" \
    "rg	rg -c '([a-z]+)ing ' $P"

results="$work/results"
: >"$results"
while IFS='	' read -r label name cmd; do
    prog=${name%% *}
    [ "$prog" = kvo ] || have "$prog" || continue
    [ "$name" != "grep -P" ] || [ "$grepP" = yes ] || continue
    hyperfine --style none --warmup 1 --runs 5 --output=pipe --export-json "$work/h.json" \
        "$cmd" >/dev/null 2>&1 || continue
    mean=$(python3 -c "import json,sys; print(json.load(open(sys.argv[1]))['results'][0]['mean'])" "$work/h.json")
    # Peak resident memory of the command, in KiB (GNU time forks from a small process,
    # so the figure is the command's own).
    peak=0
    if [ -x /usr/bin/time ]; then
        /usr/bin/time -f '%M' -o "$work/mem" sh -c "exec $cmd" >/dev/null 2>&1 || true
        peak=$(tail -1 "$work/mem")
    fi
    printf '%s\t%s\t%s\t%s\n' "$label" "$name" "$mean" "$peak" >>"$results"
done <"$rows"

python3 - "$results" "$megabytes" <<'EOF'
import sys
rows = [line.rstrip("\n").split("\t") for line in open(sys.argv[1])]
print(f"kvo grep beside its peers on {sys.argv[2]} MB of text (mean of 5 runs; ratio = time / GNU grep's time)\n")
print("| search | program | time (ms) | ratio to grep | peak memory (MiB) |")
print("|---|---|---:|---:|---:|")
by = {}
for label, name, mean, peak in rows:
    by.setdefault(label, {})[name] = float(mean)
for label, name, mean, peak in rows:
    base = by[label].get("grep")
    ratio = f"{float(mean) / base:.2f}" if base else "-"
    mib = f"{int(peak) / 1024:.1f}" if peak.isdigit() and int(peak) > 0 else "-"
    print(f"| {label} | {name} | {float(mean) * 1000:.0f} | {ratio} | {mib} |")
EOF
