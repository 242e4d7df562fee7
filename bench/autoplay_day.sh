#!/usr/bin/env bash
# Times a whole headless day of the automatic child against a local service on a free
# loopback port (wall time, peak resident memory), and the cold start of the game to its
# first screen drawn, headless and in an offscreen window. Run by hand:
#   bench/autoplay_day.sh [BUILD_DIR] [RUNS]
# BUILD_DIR defaults to build/test; RUNS (default 3) cold starts are timed, the best counts.
set -euo pipefail

build=${1:-build/test}
runs=${2:-3}
game="$build/towerpals"
service="$build/service/towerpals-service"
[[ -x $game && -x $service ]] || { echo "build $game and $service first" >&2; exit 1; }

# shellcheck source=bench/local_service.sh
source "$(dirname "$0")/local_service.sh"

db="$work/service.sqlite"
code=$("$service" add-player --name "Bench Kid" --dob 2018-03-01 --db "$db" | head -c 8)
serve_on_loopback "$db"

export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
url=--service-url="http://127.0.0.1:$port"

# One core, as the target says.
/usr/bin/time -f '%e %M' -o "$work/day.time" taskset -c 0 \
    "$game" --headless --autoplay --code="$code" --seed=1 "$url" --data-dir="$work/data" --config-dir="$work/data" >"$work/day.out" 2>"$work/day.err"
read -r wall rss <"$work/day.time"
echo "day: $(tail -n1 "$work/day.out")"
echo "day: wall ${wall} s, peak resident $((rss / 1024)) MB"

cold() {
    local best=
    for _ in $(seq "$runs"); do
        local t0 t1
        t0=$(date +%s%N)
        "$game" "$@" --frames=1 "$url" --data-dir="$work/cold" --config-dir="$work/cold" >/dev/null 2>&1
        t1=$(date +%s%N)
        local ms=$(((t1 - t0) / 1000000))
        [[ -z $best || $ms -lt $best ]] && best=$ms
    done
    echo "$best"
}
echo "cold start to the first frame, headless: $(cold --headless) ms"
echo "cold start to the first frame, in a window: $(cold) ms"
