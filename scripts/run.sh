#!/usr/bin/env bash
# Installs, builds, prepares the embedded demo server when it is missing,
# and starts the launcher.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh

servers="${KELDAN_SERVERS:-${XDG_DATA_HOME:-$HOME/.local/share}/keldan/servers}"
if [ ! -e "$servers/127.0.0.1/OLJHJZN_HH.sqlite" ]; then
  build/keldan-demo
else
  # Keep the demo modules on the share as fresh as the build.
  build/keldan-demo --modules-only >/dev/null
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display: start the launcher inside a desktop session (or: xvfb-run build/keldan)." >&2
  exit 1
fi
exec build/keldan
