#!/usr/bin/env bash
# Makes the Debian package of Zelkar (the helper, the requester tool and their manual pages) from
# a Release build and prints its path. Install it with: sudo apt-get install ./zelkar_*.deb
# Usage: scripts/package.sh [BUILD_DIR]   (by default build-package/ in the repository)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$(realpath -m "${1:-$root/build-package}")

bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" "$build_dir" -DCMAKE_BUILD_TYPE=Release -DZELKAR_BENCH=OFF >/dev/null
rm -f "$build_dir"/zelkar_*.deb
(cd "$build_dir" && cpack -G DEB >/dev/null)
ls "$build_dir"/zelkar_*.deb
