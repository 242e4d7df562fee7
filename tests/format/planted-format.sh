#!/usr/bin/env bash
# The format check itself: the tree passes, a copy of one of its files passes, and each kind
# of planted fault fails the check, which names the faulty copy and only it.
#   planted-format.sh SOURCE_DIR WORK_DIR
set -uo pipefail
src=$1 work=$2
check="$src/scripts/check-format"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

rm -rf "$work" && mkdir -p "$work"

if git -C "$src" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    out=$("$check" 2>&1) || fail "the tree should pass: $out"
fi

sample="$src/src/runtime/core/Int32.h"
cp "$sample" "$work/clean.h"
out=$("$check" "$work/clean.h" 2>&1) || fail "an unchanged copy should pass: $out"

# name|how the fault is planted (a sed program on the copy)
plants=(
  "spaces|s/^inline std::int32_t clampInt32(double v) {/inline  std::int32_t  clampInt32( double v ){/"
  "indent|s/^    if (std::isnan(v)) return 0;/  if (std::isnan(v)) return 0;/"
  "long-line|s|^// The one reading.*|int aVeryLongName = 1 + 2 + 3 + 4 + 5 + 6 + 7 + 8 + 9 + 10 + 11 + 12 + 13 + 14 + 15 + 16 + 17 + 18 + 19 + 20 + 21 + 22 + 23 + 24 + 25 + 26 + 27 + 28 + 29 + 30;|"
  "include-order|s|^#include <cmath>|#include <cstdint>\n#include <cmath>|"
  "tab|s/^    if (v >= 2147483647.0)/\tif (v >= 2147483647.0)/"
  "brace|s/^namespace rt {/namespace rt\n{/"
)
for plant in "${plants[@]}"; do
    name=${plant%%|*} program=${plant#*|}
    copy="$work/$name.h"
    sed "$program" "$sample" > "$copy"
    if cmp -s "$sample" "$copy"; then fail "$name: nothing was planted"; continue; fi
    out=$("$check" "$work/clean.h" "$copy" 2>&1)
    rc=$?
    [ $rc -eq 1 ] || fail "$name: exit status $rc, not 1: $out"
    # Named by its path, from the tree's top when it lies inside the tree.
    [[ $out == *"$name.h"* ]] || fail "$name: the faulty file is not named: $out"
    [[ $out != *clean.h* ]] || fail "$name: the clean file is named too: $out"
done

out=$("$check" "$work/missing.h" 2>&1)
[ $? -eq 2 ] || fail "a missing file should give exit status 2: $out"

[ $failures -eq 0 ] && echo "planted-format: every planted fault was found"
exit $((failures > 0))
