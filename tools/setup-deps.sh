#!/usr/bin/env bash
# Installs the Debian packages the project builds, runs and tests with, when any is missing.
# As root it calls apt-get; otherwise it names the packages and stops.
set -euo pipefail

packages=(
  # build
  g++ cmake make pkg-config
  # runtime libraries
  libglfw3-dev libopenal-dev libopenal1 libgl-dev libgl1-mesa-dri libstb-dev
  # Ogg Vorbis decoder and encoder (the game, the data tool) and the font the game's glyphs
  # are drawn from
  libvorbis-dev fonts-dejavu-core
  # fuzz targets: clang with libFuzzer and the sanitizers
  clang
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev libx11-dev xvfb xauth xdotool python3
  # the screens walk's screenshots
  imagemagick
  # score service: SQLite, PostgreSQL (client library, and a server for tests),
  # and its load test and browser test
  libsqlite3-dev libpq-dev postgresql postgresql-common wrk chromium
  # packaging: the Debian package's tools and the checks of it, its menu entry, metainfo
  # and systemd unit
  dpkg-dev file lintian desktop-file-utils appstream systemd
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "These Debian packages are needed but not installed:" >&2
  echo "  ${missing[*]}" >&2
  echo "Install them as root with: apt-get install ${missing[*]}" >&2
  exit 1
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
