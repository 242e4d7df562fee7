#!/usr/bin/env bash
# How many times faster BM_SpriteTweens steps a tween than tween.js 23 on Node: the two run
# in turn ROUNDS times (default 7) in one session, so that the machine's drift hits both
# alike; prints each round's ratio (tween.js ns / ours) and their median. Run by hand:
#   bench/tween_ratio.sh [BUILD_DIR]      (default build/test; needs its bench_dispatcher_step)
# The anchor's script is ../shared/bench/tweenjs/bench.js (TWEENJS_BENCH); tween.js is
# installed with npm into TWEENJS_DIR (default /tmp/towerpals-tweenjs) when it is missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/test}
rounds=${ROUNDS:-7}
bench="$build/bench/bench_dispatcher_step"
# Beside the main checkout, also when this is one of its worktrees.
main=$(dirname "$(cd "$root" && cd "$(git rev-parse --git-common-dir)" && pwd)")
anchor=${TWEENJS_BENCH:-$main/../shared/bench/tweenjs/bench.js}
js=${TWEENJS_DIR:-/tmp/towerpals-tweenjs}

[ -x "$bench" ] || { echo "tween_ratio: no $bench (build with TP_BUILD_BENCH=ON)" >&2; exit 2; }
[ -f "$anchor" ] || { echo "tween_ratio: no anchor script $anchor (set TWEENJS_BENCH)" >&2; exit 2; }
if [ ! -f "$js/node_modules/@tweenjs/tween.js/package.json" ]; then
    mkdir -p "$js"
    (cd "$js" && npm init -y >/dev/null && npm install --silent @tweenjs/tween.js@23 >/dev/null)
fi
cp "$anchor" "$js/bench.js"

ours() {
    # The median of the benchmark's repetitions, in ns per tween-step.
    "$bench" --benchmark_filter='^BM_SpriteTweens(/|$)' --benchmark_format=json 2>/dev/null |
        python3 -c 'import json, sys
runs = [b for b in json.load(sys.stdin)["benchmarks"] if b.get("aggregate_name") == "median"]
print("%.3f" % (runs[0]["time_per_tween"] * 1e9))'
}
theirs() { node "$js/bench.js" | sed -n 's/.*median \([0-9.]*\).*/\1/p'; }

ratios=()
for ((i = 1; i <= rounds; i++)); do
    a=$(ours)
    b=$(theirs)
    r=$(python3 -c "print('%.2f' % ($b / $a))")
    ratios+=("$r")
    echo "round $i: ours $a ns, tween.js $b ns per tween-step: ${r}x"
done
printf '%s\n' "${ratios[@]}" | sort -n |
    python3 -c 'import sys
v = [float(x) for x in sys.stdin]
n = len(v)
m = v[n // 2] if n % 2 else (v[n // 2 - 1] + v[n // 2]) / 2
print("median of %d rounds: %.2fx (min %.2fx, max %.2fx)" % (n, m, v[0], v[-1]))'
