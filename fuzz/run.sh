#!/usr/bin/env bash
# Runs fuzz targets of a build folder configured with -DKELDAN_FUZZ=ON for
# a bounded time each, starting from the seed corpus in fuzz/corpus/<target>/.
# New inputs go to a scratch folder, never into the repository's corpus; an
# input that crashes a target or breaks one of its expectations is kept in
# <build>/fuzz/artifacts/. Fails when any target failed.
#
#   bash fuzz/run.sh <build folder> <seconds each> [target ...]
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:?build folder}" && pwd)"
seconds="${2:?seconds per target}"
shift 2
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_dialect fuzz_connectionstring fuzz_reconnect fuzz_statement)

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export QT_QPA_PLATFORM=offscreen
artifacts="$build/fuzz/artifacts"
mkdir -p "$artifacts"

failed=()
for t in "${targets[@]}"; do
  bin="$build/fuzz/$t"
  if [ ! -x "$bin" ]; then
    echo "fuzz: $t: not built in $build" >&2
    failed+=("$t")
    continue
  fi
  dict=()
  case "$t" in
    fuzz_dialect | fuzz_statement) dict=(-dict="$here/dialect.dict") ;;
    fuzz_connectionstring) dict=(-dict="$here/connectionstring.dict") ;;
  esac
  scratch="$(mktemp -d)"
  log="$build/fuzz/$t.log"
  "$bin" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -max_len=4096 -print_final_stats=1 \
    -artifact_prefix="$artifacts/$t-" "${dict[@]}" "$scratch" "$here/corpus/$t" >"$log" 2>&1
  status=$?
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
  took="$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -1)"
  if [ $status -ne 0 ]; then
    echo "fuzz: $t FAILED (exit $status) after ${runs:-?} runs; log $log, input in $artifacts:" >&2
    tail -n 40 "$log" >&2
    failed+=("$t")
  else
    echo "fuzz: $t: ${runs:-?} runs in ${took:-?} s, no failure"
  fi
  rm -rf "$scratch"
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: failed: ${failed[*]}" >&2
  exit 1
fi
