#!/usr/bin/env bash
# Takes the pictures of the About box and of the error box that the README shows, on an X server
# of its own (Xvfb, with the openbox window manager for the title bars), into docs/screenshots/.
# Usage: scripts/screenshots.sh [FOLDER]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/docs/screenshots}
mkdir -p "$out"

bash "$root/scripts/setup.sh" --screenshots
ZELKAR_BUILD_TARGETS="zelkar zelkar-request zelkar-x11-screenshot" \
  bash "$root/scripts/build.sh" "$root/build" >/dev/null
zelkar="$root/build/app/zelkar"
request="$root/build/tools/zelkar-request"
shoot="$root/build/tests/support/x11/zelkar-x11-screenshot"

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# A session and a data folder of their own: the pictures touch nothing of the user's.
export XDG_RUNTIME_DIR="$work/runtime" XDG_DATA_HOME="$work/data"
mkdir -m 700 "$XDG_RUNTIME_DIR"

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1

"$zelkar" &
pids+=($!)
for _ in $(seq 1 100); do "$request" --running >/dev/null 2>&1 && break; sleep 0.1; done

# Each box is opened by a requester that waits until the box is answered.
"$request" --syscommand 0x0010 &
"$shoot" "$DISPLAY" "About Zelkar" "$out/about-box.png"
"$request" --dismiss "About Zelkar"
wait $!

"$request" --text x &
"$shoot" "$DISPLAY" "zelkar" "$out/error-box.png"
"$request" --dismiss "zelkar"
wait $!

"$request" --quit
echo "screenshots: $out/about-box.png $out/error-box.png"
