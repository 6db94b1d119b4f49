#!/usr/bin/env bash
# scripts/build.sh <build-dir> [cmake options...]: configure (once) and build.
#
# ccache is set up here, not left to the machine's ccache.conf, so that every
# clone of the tree shares one cache: paths are hashed relative to the tree's
# root (base_dir), the working folder is left out of the hash, and the
# objects carry no folder (-ffile-prefix-map in CMakeLists.txt). A fresh
# clone elsewhere on the same machine then reuses what was built before.
set -euo pipefail
dir="$1"; shift
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="${QEL_JOBS:-$(nproc)}"
source "$root/scripts/ccache-env.sh"
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S "$root" -B "$dir" -G Ninja "$@"
elif [ $# -gt 0 ]; then
  cmake -B "$dir" "$@" >/dev/null   # options given again (or new ones) apply
fi
cmake --build "$dir" -j "$jobs"
