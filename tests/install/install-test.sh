#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks what a packager and a user get: the
# layout, the desktop entry and metadata, no source or build path in the binaries, and the
# installed game running headless from elsewhere with the source tree out of reach.
# usage: install-test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$(realpath "$1")
build=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail() { echo "install-test: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
id=org.towerpals.towerpals
for f in bin/towerpals bin/towerpals-service share/towerpals/assets/strings.xml share/towerpals/assets/levels.xml \
         share/towerpals/assets/clips/BrigoClip.svg share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
         share/icons/hicolor/256x256/apps/$id.png share/man/man1/towerpals.1 share/man/man1/towerpals-service.1; do
  [ -s "$prefix/$f" ] || fail "missing $f"
done
[ -x "$prefix/bin/towerpals" ] || fail "towerpals is not executable"
# The icon as installed, to look at.
mkdir -p "$build/snapshots" && cp "$prefix/share/icons/hicolor/256x256/apps/$id.png" "$build/snapshots/app-icon.png"
grep -q -- '--data-dir' "$prefix/share/man/man1/towerpals.1" || fail "the manual page lacks the options"
grep -q 'COMMAND list-players' "$prefix/share/man/man1/towerpals-service.1" || fail "the manual page lacks the commands"

# The system service's unit names the installed program and keeps it confined.
unit=$prefix/lib/systemd/system/towerpals-service.service
[ -s "$unit" ] || fail "missing lib/systemd/system/towerpals-service.service"
grep -q "^ExecStart=$prefix/bin/towerpals-service serve " "$unit" || fail "the unit does not run the installed service"
for setting in DynamicUser=yes StateDirectory=towerpals-service ProtectSystem=strict NoNewPrivileges=yes PrivateTmp=yes \
               RestrictAddressFamilies= SystemCallFilter=; do
  grep -q "^$setting" "$unit" || fail "the unit lacks $setting"
done
if command -v systemd-analyze >/dev/null; then
  systemd-analyze verify --man=no "$unit" 2>&1 | grep -v "is not executable\|not accessible" | grep . &&
    fail "the unit does not verify"
  systemd-analyze security --offline=true --threshold=20 "$unit" >/dev/null || fail "the unit is exposed"
fi

if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$prefix/share/applications/$id.desktop"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" >/dev/null ||
    appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" || fail "the metadata does not validate"
fi

for exe in "$prefix"/bin/*; do
  found=$(strings "$exe" | grep -F -e "$src" -e "$build" | head -3 || true)
  [ -z "$found" ] || fail "$(basename "$exe") holds a build path: $found"
done

# Run from another folder, in a clean home, with nothing of the tree to lean on.
home=$work/home
mkdir -p "$home" "$work/elsewhere"
run=(env -i PATH=/usr/bin:/bin HOME="$home" SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
     "$prefix/bin/towerpals" --headless --frames=30 --snapshot="$work/frame.png")
cd "$work/elsewhere"
if unshare -m true 2>/dev/null; then
  # The source tree (and the build folder in it) hidden under an empty folder.
  hide=("$src")
  case "$build/" in "$src"/*) ;; *) hide+=("$build") ;; esac
  unshare -m sh -c 'for d in "$@"; do [ "$d" = -- ] && break; mount -t tmpfs tmpfs "$d" || exit 1; shift; done
                    shift; exec "$@"' sh "${hide[@]}" -- "${run[@]}" \
    2>"$work/stderr" || { cat "$work/stderr" >&2; fail "the installed game failed"; }
else
  "${run[@]}" 2>"$work/stderr" || { cat "$work/stderr" >&2; fail "the installed game failed"; }
fi
[ -s "$work/frame.png" ] || fail "no frame drawn"
log=$home/.local/state/towerpals/towerpals.log
[ -s "$log" ] || fail "no log at $log"
[ "$(stat -c %a "$log")" = 600 ] || fail "the log is not private"
grep -q -- "---- towerpals .* starts; .*data folder $home/.local/share/towerpals" "$log" || fail "no run header in the log"
if grep -E -i "cannot|missing|not found|placeholder" "$log"; then fail "the installed game missed something"; fi
echo "install-test: ok ($prefix)"
