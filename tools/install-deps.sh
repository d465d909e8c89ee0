#!/usr/bin/env bash
# Installs every Debian package the build and the tests need. Idempotent:
# packages already present are left alone, and nothing is fetched when all are.
set -euo pipefail

PACKAGES=(
  # tool chain
  build-essential cmake ninja-build pkg-config ccache clang lld
  # the sanitizer and libFuzzer run-times of clang (the fuzz preset)
  libclang-rt-14-dev
  # test and benchmark frameworks
  libgtest-dev libgmock-dev libbenchmark-dev
  # libraries the suite calls
  libsqlite3-dev libicu-dev libcairo2-dev libfontconfig-dev fonts-dejavu-core fonts-dejavu-extra fonts-vlgothic libtwolame-dev nettle-dev
  # sound output: the audio renderer plays through ALSA's "default" device
  libasound2-dev
  # HID devices: hidraw enumeration and plug notices
  libudev-dev
  # the X display backend, and the X server and tools its tests drive it by
  # (fonts-vlgothic above shows the suite's Japanese texts)
  libxcb1-dev libxcb-xkb-dev libxcb-shm0-dev libxcb-shape0-dev libxkbcommon-dev libxkbcommon-x11-dev
  # (the display tests read the server's cursor through XFixes)
  libxcb-xfixes0-dev
  xvfb xdotool x11-apps x11-utils
  # outside tools that check what our codecs write and read (tests only)
  ffmpeg mpeg2dec nodejs
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]} == 0)); then
  echo "install-deps: all ${#PACKAGES[@]} packages present"
  exit 0
fi

SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
echo "install-deps: installing ${missing[*]}"
$SUDO apt-get update -q
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
