#!/usr/bin/env bash
# Builds the libFuzzer targets (preset fuzz, clang) and, for every target fuzz/<name>.cpp:
#   1. replays each committed input once: the seed corpus fuzz/corpus/<name>/ and the
#      crash reproducers kept in fuzz/regressions/<name>/ (a failure fails the run);
#   2. fuzzes for SECONDS (default 30; 0: replay only) from those inputs, all targets at
#      once. New inputs go to a scratch folder; a crash is written to
#      build/fuzz/artifacts/<name>/ and fails the run.
# Usage: fuzz/run.sh [SECONDS]        (run by .ci/run)
# A crash found here, once fixed, goes into fuzz/regressions/<name>/ so that every later
# run replays it.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
# Seconds one input may take. The matcher's step budget bounds every search, but at the
# default match limit one input of the find target (a dozen searches of a 12-byte
# subject under the sanitizers) can take some 20 s; unbounded work takes far longer.
timeout=${KVO_FUZZ_TIMEOUT:-60}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

out=build/fuzz/run
rm -rf "$out"
mkdir -p "$out"
status=0
pids=()
names=()
for src in fuzz/*.cpp; do
    name=$(basename "$src" .cpp)
    bin=build/fuzz/bin/$name
    inputs=()
    for d in fuzz/corpus/$name fuzz/regressions/$name; do
        [ -d "$d" ] && inputs+=("$d")
    done
    dict=()
    [ -f "fuzz/$name.dict" ] && dict=(-dict="fuzz/$name.dict")

    # 1. Replay: each file run once, as given.
    if [ ${#inputs[@]} -gt 0 ]; then
        count=$(find "${inputs[@]}" -type f | wc -l)
        if ! find "${inputs[@]}" -type f -print0 |
            xargs -0 -r "$bin" -timeout="$timeout" >"$out/$name.replay.log" 2>&1; then
            echo "fuzz: $name fails on a committed input (log: $out/$name.replay.log)" >&2
            tail -n 40 "$out/$name.replay.log" >&2
            status=1
            continue
        fi
        echo "fuzz: $name replayed $count committed inputs"
    fi

    # 2. Fuzzing from the committed inputs, in the background (none for 0 seconds).
    [ "$seconds" -gt 0 ] || continue
    mkdir -p "$out/$name.scratch" "build/fuzz/artifacts/$name"
    "$bin" "${dict[@]}" -max_total_time="$seconds" -timeout="$timeout" \
        -print_final_stats=1 -artifact_prefix="build/fuzz/artifacts/$name/" \
        "$out/$name.scratch" "${inputs[@]}" >"$out/$name.log" 2>&1 &
    pids+=($!)
    names+=("$name")
done

for i in "${!pids[@]}"; do
    name=${names[$i]}
    if wait "${pids[$i]}"; then
        echo "fuzz: $name ran ${seconds}s: $(grep -E '^#[0-9]+' "$out/$name.log" | tail -n 1)"
    else
        echo "fuzz: $name failed (log: $out/$name.log, inputs: build/fuzz/artifacts/$name/)" >&2
        grep -E -A30 'ERROR|SUMMARY|deadly|Test unit written' "$out/$name.log" | head -n 60 >&2
        status=1
    fi
done
exit $status
