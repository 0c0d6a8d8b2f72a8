#!/usr/bin/env bash
# Formatting check: every C and C++ source of the repository (headers included) must be
# exactly what clang-format writes with the committed .clang-format. Lists the files that
# differ and exits 1; with --fix, formats them in place instead.
# Usage: tools/check_format.sh [--fix]        (run by .ci/run)
set -euo pipefail
cd "$(dirname "$0")/.."

format=${CLANG_FORMAT:-clang-format}
if ! command -v "$format" >/dev/null 2>&1; then
    echo "check_format: $format not found" >&2
    exit 2
fi

# Tracked files in a checkout; outside one, the sources below the top folder (build
# folders left out).
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp')
else
    mapfile -t files < <(find . -path './build*' -prune -o -type f \
        \( -name '*.c' -o -name '*.cc' -o -name '*.cpp' -o -name '*.h' -o -name '*.hpp' \) \
        -print | sed 's|^\./||' | sort)
fi

if [ "${1:-}" = "--fix" ]; then
    "$format" -i "${files[@]}"
    exit 0
fi

bad=()
for f in "${files[@]}"; do
    "$format" --dry-run -Werror "$f" >/dev/null 2>&1 || bad+=("$f")
done
if [ ${#bad[@]} -gt 0 ]; then
    echo "Not formatted (fix with tools/check_format.sh --fix):" >&2
    printf '  %s\n' "${bad[@]}" >&2
    exit 1
fi
echo "check_format: ${#files[@]} files formatted"
