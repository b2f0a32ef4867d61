#!/usr/bin/env bash
# Installs the Debian 12 packages the launcher needs to build, test and run.
# Only what is missing is installed; sudo is used when we are not root.
set -euo pipefail

packages=(
  build-essential cmake pkg-config clang-format
  clang libclang-rt-14-dev llvm-14
  qt6-base-dev qt6-base-dev-tools qt6-base-private-dev qt6-qpa-plugins libgl-dev qt6-translations-l10n
  libsqlite3-dev sqlite3 libsodium-dev
  unixodbc unixodbc-dev tdsodbc libsqliteodbc
  libfontconfig-dev fonts-nanum fontconfig
  xvfb xauth x11-utils imagemagick
  desktop-file-utils appstream dpkg-dev file lintian ccache
  wine wine64 gcc-mingw-w64-x86-64-win32 locales
)

# Wine is given the Korean locale for the suite's Windows modules; the
# system must have it for Wine to reach files whose names are not ASCII.
korean_locale() {
  locale -a 2>/dev/null | grep -qix 'ko_KR.utf8' && return 0
  $SUDO localedef -i ko_KR -f UTF-8 ko_KR.UTF-8
}

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

if [ ${#missing[@]} -eq 0 ]; then
  korean_locale
  exit 0
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
korean_locale
