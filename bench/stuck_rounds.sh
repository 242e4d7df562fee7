#!/usr/bin/env bash
# Plays many headless days of the automatic child at the highest levels, where bubbles float
# lowest, and counts the days that got stuck ("nothing has moved on" in the trace). Each day
# has its own player at the service, started at a level from 38 to 45, with its own accuracy
# from 0.3 to 1.0 and its own seed. Run by hand:
#   bench/stuck_rounds.sh [BUILD_DIR] [DAYS] [JOBS]
# BUILD_DIR defaults to build/test, DAYS to 300, JOBS (days played at once) to 4.
set -euo pipefail

build=${1:-build/test}
days=${2:-300}
jobs=${3:-4}
game="$build/towerpals"
service="$build/service/towerpals-service"
[[ -x $game && -x $service ]] || { echo "build $game and $service first" >&2; exit 1; }
game=$(realpath "$game")

# shellcheck source=bench/local_service.sh
source "$(dirname "$0")/local_service.sh"

db="$work/service.sqlite"
accuracies=(0.3 0.4 0.5 0.6 0.7 0.8 0.9 1.0)
: >"$work/days.txt"
for ((i = 0; i < days; i++)); do
    level=$((38 + i % 8))
    accuracy=${accuracies[$(((i / 8) % ${#accuracies[@]}))]}
    # The player's stored level is the last one completed.
    code=$("$service" add-player --name "Kid $i" --dob 2012-03-01 --level $((level - 1)) --db "$db" | head -c 8)
    echo "$i $level $accuracy $code" >>"$work/days.txt"
done

serve_on_loopback "$db"

export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy GAME="$game" URL="http://127.0.0.1:$port" WORK="$work"
play_day() {
    local i=$1 level=$2 accuracy=$3 code=$4 dir="$WORK/day$1" status=0
    mkdir -p "$dir"
    "$GAME" --headless --autoplay --code="$code" --autoplay-accuracy="$accuracy" --seed=$((i + 1)) \
        --service-url="$URL" --data-dir="$dir" --config-dir="$dir" >"$dir/out" 2>"$dir/err" || status=$?
    local stuck
    stuck=$(grep -c 'nothing has moved on' "$dir/err" || true)
    echo "day $i level $level accuracy $accuracy exit $status stuck $stuck $(tail -n1 "$dir/out")"
    [[ $stuck -gt 0 ]] && grep -A1 'nothing has moved on' "$dir/err" | sed "s/^/  day $i: /"
    # Only what a stuck day leaves behind is kept.
    [[ $stuck -gt 0 ]] || rm -rf "$dir"
}
export -f play_day

xargs -P "$jobs" -L 1 bash -c 'play_day "$@"' _ <"$work/days.txt" | tee "$work/results.txt"

total=$(grep -c '^day ' "$work/results.txt" || true)
stuck=$(grep -c '^day .* stuck [1-9]' "$work/results.txt" || true)
failed=$(grep -c '^day .* exit [1-9]' "$work/results.txt" || true)
levels=$(grep -o 'levels=[0-9]*' "$work/results.txt" | cut -d= -f2 | paste -sd+ | bc)
rounds=$(grep -o 'rounds=[0-9]*' "$work/results.txt" | cut -d= -f2 | paste -sd+ | bc)
echo "days=$total stuck=$stuck nonzero-exit=$failed levels=${levels:-0} rounds=${rounds:-0}"
