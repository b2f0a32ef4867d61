#!/usr/bin/env bash
# Installs, builds the programs it runs (not the tests and benchmarks),
# prepares the embedded demo server when it is missing or damaged, and
# starts the launcher.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh keldan keldan-demo keldan-module keldan-sql

# keldan-demo --check: 0 sound, 1 missing or damaged, 3 someone else's server.
status=0
build/keldan-demo --check >/dev/null || status=$?
case $status in
  0)
    # Keep the demo modules on the share as fresh as the build.
    build/keldan-demo --modules-only >/dev/null
    ;;
  1)
    echo "Building the demo server (anew)." >&2
    build/keldan-demo --force
    ;;
  *)
    echo "The demo server is left as it is; the launcher may not be able to log in to it." >&2
    ;;
esac

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display: start the launcher inside a desktop session (or: xvfb-run build/keldan)." >&2
  exit 1
fi
exec build/keldan
