#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing;
# a script that needs more names them as arguments.
set -euo pipefail
PKGS=(
  build-essential cmake ninja-build ccache pkg-config mold
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  zlib1g-dev libshp-dev
  libsdl2-dev libgl-dev libegl-dev libgl1-mesa-dri libegl-mesa0 libgles-dev libopengl-dev
  libopenal-dev libopus-dev
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libswresample-dev
  libenet-dev libimgui-dev libstb-dev
  xvfb xauth xdotool x11-apps fonts-dejavu-core
  "$@"
)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
