#!/usr/bin/env bash
# Plays a headless day of the automatic child, with a synthesised sound pack so that every
# animal really sounds, against a local service speaking the newer interface (the one whose
# log says what each ear heard), then reads the player's clinic page and sets its figure per
# ear beside the automatic child's own hit rate. Run by hand:
#   bench/clinic_vs_autoplay.sh [BUILD_DIR] [ACCURACY] [SEED]
# BUILD_DIR defaults to build/test, ACCURACY (the share of right picks) to 0.7, SEED to 1.
set -euo pipefail

build=${1:-build/test}
accuracy=${2:-0.7}
seed=${3:-1}
game="$build/towerpals"
service="$build/service/towerpals-service"
packer="$build/tools/sound-pack"
[[ -x $game && -x $service && -x $packer ]] || { echo "build $game, $service and $packer first" >&2; exit 1; }

# shellcheck source=bench/local_service.sh
source "$(dirname "$0")/local_service.sh"

"$packer" --out "$work/pack" --synth --threads 4 >/dev/null

db="$work/service.sqlite"
password=$("$service" add-specialist --name "Bench Doc" --admin --db "$db" | sed -E 's/.*: //')
code=$("$service" add-player --name "Bench Kid" --dob 2018-03-01 --specialist "Bench Doc" --db "$db" | head -c 8)
serve_on_loopback "$db" --api new
base="http://127.0.0.1:$port"

SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "$game" --headless --autoplay --code="$code" --seed="$seed" \
    --autoplay-accuracy="$accuracy" --sounds-dir="$work/pack" --service-url="$base" --data-dir="$work/data" \
    --config-dir="$work/data" >"$work/day.out" 2>"$work/day.err"
line=$(grep '^autoplay:' "$work/day.out" | tail -n1)
echo "$line"

# The clinic: sign in with the one-time password, choose an own one, read the child's page.
jar="$work/cookies"
origin=(-H "Origin: $base")
token=$(curl -s -c "$jar" "$base/clinic/sign-in" | sed -nE 's/.*name="form" value="([^"]+)".*/\1/p' | head -n1)
curl -s -b "$jar" -c "$jar" "${origin[@]}" --data-urlencode "form=$token" --data-urlencode "name=Bench Doc" \
    --data-urlencode "password=$password" "$base/clinic/sign-in" >/dev/null
curl -s -b "$jar" -c "$jar" "$base/clinic/password" >/dev/null
token=$(awk '$6 == "tp_clinic_form" { print $7 }' "$jar")
own="a bench password of its own"
curl -s -b "$jar" -c "$jar" "${origin[@]}" --data-urlencode "form=$token" --data-urlencode "password=$own" \
    --data-urlencode "repeat=$own" "$base/clinic/password" >/dev/null
curl -s -b "$jar" "$base/clinic/players/$code" >"$work/page.html"

python3 - "$line" "$work/page.html" "$db" <<'EOF'
import re, sqlite3, sys
line, page, db = sys.argv[1], open(sys.argv[2]).read(), sys.argv[3]
m = re.search(r"rounds=(\d+) left=(\d+)/\d+ right=(\d+)/\d+", line)
rounds, left, right = (int(g) for g in m.groups())
overview = page[page.index('<section id="overview">'):]
overview = overview[:overview.index("</section>")]
percents = re.findall(r"<td>([0-9.]+) %</td>", overview)
notes = re.search(r'<p id="not-heard">(.*?)</p>', overview, re.S).group(1)
print(f"automatic child's hit rate: left {100 * left / rounds:.1f} %, right {100 * right / rounds:.1f} % "
      f"({left} and {right} of {rounds} rounds)")
print(f"clinic page: left {percents[0]} %, right {percents[1]} %")
print("clinic page says: " + re.sub(r"\. A trial.*?heard\.", ".", re.sub(r"\s+", " ", notes)))
# What the page showed while a sound the child's own pick cut short counted as not heard.
rows = sqlite3.connect(db).execute(
    "SELECT ear, result, played_ms, sound_ms, cut_by_pick FROM events WHERE ear IN ('L', 'R')").fetchall()
for ear in "LR":
    mine = [r for r in rows if r[0] == ear]
    heard = [r for r in mine if r[2] is None or r[3] is None or r[2] >= r[3] - 10]
    right_ = sum(1 for r in heard if r[1])
    print(f"  {ear}: {len(mine)} presented, {sum(r[4] for r in mine)} cut by the child's pick; leaving those out "
          f"as before: {100 * right_ / max(1, len(heard)):.1f} % of {len(heard)}")
EOF
