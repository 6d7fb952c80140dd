#!/usr/bin/env bash
# Installs every Debian package the build, the program, the tests and the benchmarks need.
# Idempotent: quiet and quick when everything is present.
set -euo pipefail

PKGS=(
  # toolchain
  build-essential g++ cmake ninja-build ccache pkg-config clang libclang-rt-14-dev lld git
  # tests and benchmarks
  libgtest-dev libgmock-dev googletest libbenchmark-dev libkissfft-dev
  # core libraries
  libpq-dev libmariadb-dev
  libsqlite3-dev sqlite3 zlib1g-dev libarchive-dev libfmt-dev libpugixml-dev
  libhowardhinnant-date-dev tzdata libsodium-dev libssh-dev libcurl4-openssl-dev libjpeg-dev
  liblua5.4-dev lua5.4
  libssl-dev
  # interface layer
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6sql6-psql libqt6sql6-mysql qt6-svg-dev
  libgl1-mesa-dev libxkbcommon-dev fonts-dejavu-core
  # test peers and checks
  poppler-utils socat unzip zip python3 python3-aiosmtpd openssl vsftpd
  mariadb-server mariadb-client postgresql openssh-server openssh-client
  # a display for looking at MorvaneLite on a machine without one (xvfb-run)
  xvfb xauth
)

missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
