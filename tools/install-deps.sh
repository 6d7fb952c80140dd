#!/usr/bin/env bash
# Installs the Debian packages Morvane needs. Idempotent: quiet and quick when everything is present.
#   tools/install-deps.sh run   what building and running MorvaneLite and the simulator needs (`make run`)
#   tools/install-deps.sh       that and what the tests, benchmarks and fuzz targets need, with the
#                               test servers they start on loopback (`make test`, `make bench`, `make fuzz`)
set -euo pipefail

RUN_PKGS=(
  # toolchain
  build-essential g++ cmake ninja-build ccache pkg-config git
  # core libraries
  libpq-dev libmariadb-dev
  libsqlite3-dev sqlite3 zlib1g-dev libarchive-dev libfmt-dev libpugixml-dev
  libhowardhinnant-date-dev tzdata libsodium-dev libssh-dev libcurl4-openssl-dev libjpeg-dev
  liblua5.4-dev lua5.4
  libssl-dev
  # interface layer; xdg-utils opens the run log and manuals with the desktop's handler
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6sql6-psql libqt6sql6-mysql qt6-svg-dev
  # Qt's own dialogs and buttons in German
  qt6-translations-l10n
  # warning sounds of the load prediction graph
  qt6-multimedia-dev
  libgl1-mesa-dev libxkbcommon-dev fonts-dejavu-core xdg-utils
  # the device web page window
  qt6-webengine-dev
  # the desktop's idle time: X11 screen-saver extension (the D-Bus path is Qt's)
  libx11-dev libxss-dev
)
TEST_PKGS=(
  # fuzz targets
  clang libclang-rt-14-dev lld
  # tests and benchmarks
  libgtest-dev libgmock-dev googletest libbenchmark-dev libkissfft-dev libfftw3-dev
  # a private session bus for the idle-time tests
  dbus-daemon
  # test peers and checks
  poppler-utils socat unzip zip python3 python3-aiosmtpd openssl vsftpd
  mariadb-server mariadb-client postgresql openssh-server openssh-client
  # a display for looking at MorvaneLite on a machine without one (xvfb-run)
  xvfb xauth
  # the data-path tests run a second time under the German locale the program's users have
  locales
  # the write door's tests on a copy-on-write disk (a btrfs image on a loop device)
  btrfs-progs
)

case "${1:-all}" in
  run) PKGS=("${RUN_PKGS[@]}") ;;
  all|test) PKGS=("${RUN_PKGS[@]}" "${TEST_PKGS[@]}") ;;
  *) echo "usage: $0 [run|test]" >&2; exit 2 ;;
esac

# One dpkg-query for all: a process per package made the check take seconds when nothing is missing.
declare -A have=()
while read -r name status; do
  [ "$status" = "install ok installed" ] && have[$name]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${PKGS[@]}" 2>/dev/null || true)
missing=()
for p in "${PKGS[@]}"; do
  [ -n "${have[$p]:-}" ] || missing+=("$p")
done

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"

# The German locale of the tests, generated once (locale-gen builds every enabled locale anew).
german_locale() {
  [ "${1:-all}" != run ] || return 0
  locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8' && return 0
  echo "install-deps: generating the locale de_DE.UTF-8"
  $SUDO sed -i 's/^# *\(de_DE\.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -qx 'de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  $SUDO locale-gen >/dev/null
}

[ ${#missing[@]} -eq 0 ] && { german_locale "${1:-all}"; exit 0; }
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
german_locale "${1:-all}"
