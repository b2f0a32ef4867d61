#!/usr/bin/env bash
# Installs, builds and runs every test. Widgets run on Qt's offscreen
# platform, so no display is needed. Three builds:
#   build/       the test suite as shipped (its ctest summary comes last);
#   build-asan/  the same suite under AddressSanitizer and
#                UndefinedBehaviorSanitizer (no benchmarks, no install tests);
#   build-fuzz/  the libFuzzer targets of fuzz/ (clang), each run for a
#                bounded time from its seed corpus.
# KELDAN_FUZZ_SECONDS sets the time per fuzz target (default 60).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
export QT_QPA_PLATFORM=offscreen

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
fi
failed=()

# Sanitizers, leaks included: any report fails the test that made it (and a
# program a test starts exits non-zero on one). The suppression file says
# which of Qt's blocks the tests' own program end leaves behind, and why.
export ASAN_OPTIONS="detect_leaks=1"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan-suppressions.txt:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
for symbolizer in /usr/lib/llvm-14/bin/llvm-symbolizer /usr/bin/llvm-symbolizer; do
  if [ -x "$symbolizer" ]; then
    export ASAN_SYMBOLIZER_PATH="$symbolizer"
    break
  fi
done
echo "== sanitizer build (build-asan)"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELDAN_SANITIZE=ON "${launcher[@]}" >/dev/null
cmake --build build-asan -j"$(nproc)"
if ! ctest --test-dir build-asan --output-on-failure -j"$(nproc)" -E '^(install_tree|install_package|format)$'; then
  failed+=("sanitizer suite")
fi

echo "== fuzz targets (build-fuzz)"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELDAN_FUZZ=ON "${launcher[@]}" >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target fuzzers
if ! bash fuzz/run.sh build-fuzz "${KELDAN_FUZZ_SECONDS:-60}"; then
  failed+=("fuzz targets")
fi
unset ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS ASAN_SYMBOLIZER_PATH

echo "== test suite (build)"
status=0
ctest --test-dir build --output-on-failure -j"$(nproc)" || status=$?
if [ ${#failed[@]} -gt 0 ]; then
  echo "Also failed: ${failed[*]}" >&2
  exit 1
fi
exit $status
