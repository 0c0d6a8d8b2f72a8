#!/bin/sh
# Instructions per call of our short-call rows and their C library peers, from callgrind
# (which emulates no AVX-512: the tiers are the baseline and AVX2, and the C library
# takes its AVX2 routines). Usage: bench/callgrind_calls.sh <build dir> [row regex];
# rows as in short_calls_bench, for example 'FindC_8u_vs_memchr/avx2/64$'.
set -eu
build=${1:?build directory}
rows=${2:-'/(base|avx2)/(64|256)$'}
bin=$build/bin/short_calls_bench
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$bin" --benchmark_list_tests=true --benchmark_filter="$rows" | while read -r row; do
    valgrind --tool=callgrind --callgrind-out-file="$out/cg" "$bin" --benchmark_min_time=0.005 \
        --benchmark_filter="^$row\$" >/dev/null 2>&1
    callgrind_annotate --inclusive=yes --tree=calling "$out/cg" 2>/dev/null | python3 -c '
import re, sys
row = sys.argv[1]
caller, got = None, {}
for line in sys.stdin:
    m = re.match(r"\s*([\d,]+) \([^)]*\)\s+([*>])\s+(.*)", line)
    if not m:
        continue
    ir, kind, what = int(m.group(1).replace(",", "")), m.group(2), m.group(3)
    if kind == "*":
        caller = "ours" if "RunOurs" in what else "peer" if "RunPeer" in what else None
        continue
    calls = re.search(r"\(([\d,]+)x\)", what)
    if caller is None or calls is None:
        continue
    name = what.split(":")[1].split(" ")[0] if ":" in what else what
    if caller == "ours" and not name.startswith("kvos"):
        continue
    if caller == "peer" and not re.search(r"mem|str", name):
        continue
    n = int(calls.group(1).replace(",", ""))
    ir0, n0 = got.get(caller, (0, 0))
    got[caller] = (ir0 + ir, n0 + n)
o, p = got.get("ours", (0, 1)), got.get("peer", (0, 1))
print("%-40s ours %6.1f  peer %6.1f  Ir/call" % (row, o[0] / o[1], p[0] / p[1]))
' "$row"
done
