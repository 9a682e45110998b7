#!/usr/bin/env bash
# Makes one thumbnail with a running Zelkar helper.
# Usage: scripts/run.sh [VIDEO [OUTPUT]]
#   VIDEO   the video to take the thumbnail of; without it a sample video is generated
#           (with ffmpeg) into ${XDG_CACHE_HOME:-~/.cache}/zelkar/sample.mp4
#   OUTPUT  where the BMP goes; by default <video name>.bmp in the current folder
# Installs what is missing, builds the two programs into build/, starts the helper unless one
# is running, sends the request, prints where the BMP is, and stops the helper it started.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
caller_dir=$PWD

bash "$root/scripts/setup.sh"
ZELKAR_BUILD_TARGETS="zelkar zelkar-request" bash "$root/scripts/build.sh" "$root/build" >/dev/null
zelkar="$root/build/app/zelkar"
request="$root/build/tools/zelkar-request"

absolute() {
    case $1 in
        /*) printf '%s\n' "$1" ;;
        *) printf '%s\n' "$caller_dir/$1" ;;
    esac
}

if [ $# -ge 1 ]; then
    video=$(absolute "$1")
    if [ ! -f "$video" ]; then
        echo "run: no such video: $video" >&2
        exit 2
    fi
else
    sample_dir="${XDG_CACHE_HOME:-$HOME/.cache}/zelkar"
    video="$sample_dir/sample.mp4"
    if [ ! -f "$video" ]; then
        mkdir -p "$sample_dir"
        echo "run: generating a sample video: $video"
        ffmpeg -v error -y -f lavfi -i testsrc=size=320x180:rate=25:duration=12 \
            -c:v libx264 -preset ultrafast -pix_fmt yuv420p "$video.part.mp4"
        mv "$video.part.mp4" "$video"
    fi
fi
if [ $# -ge 2 ]; then
    output=$(absolute "$2")
else
    name=$(basename "$video")
    output="$caller_dir/${name%.*}.bmp"
fi

helper_pid=""
stop_helper() {
    if [ -n "$helper_pid" ]; then
        "$request" --window "$helper_window" --quit >/dev/null 2>&1 || true
        for _ in $(seq 1 200); do
            kill -0 "$helper_pid" 2>/dev/null || break
            sleep 0.05
        done
        kill "$helper_pid" 2>/dev/null || true
        wait "$helper_pid" 2>/dev/null || true
        helper_pid=""
    fi
}
trap stop_helper EXIT

if helper_window=$("$request" --running 2>/dev/null); then
    echo "run: using the running helper (window $helper_window)"
else
    "$zelkar" &
    helper_pid=$!
    helper_window=""
    for _ in $(seq 1 200); do
        if helper_window=$("$request" --running 2>/dev/null); then
            break
        fi
        if ! kill -0 "$helper_pid" 2>/dev/null; then
            echo "run: the helper ended at start" >&2
            exit 1
        fi
        sleep 0.05
    done
    if [ -z "$helper_window" ]; then
        echo "run: the helper's window did not appear" >&2
        exit 1
    fi
    echo "run: started the helper (process $helper_pid, window $helper_window)"
fi

status=0
"$request" --window "$helper_window" "$video" "$output" || status=$?
if [ $status -eq 0 ]; then
    echo "run: thumbnail of $video written to:"
    echo "$output"
fi
exit $status
