#!/usr/bin/env bash
# The whole test suite of both builds: installs what is missing, builds the four
# presets, runs the Linux tests natively and under the sanitizers, and the Windows
# tests under Wine in a fresh prefix. Fails when any test fails.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh || exit 1
presets=(linux linux-asan windows-x86 windows-x64)
[ -n "${BRANTLOW_PRESETS:-}" ] && read -r -a presets <<<"$BRANTLOW_PRESETS"
bash scripts/build.sh "${presets[@]}" || exit 1

prefix=""
cleanup() {
  [ -n "$prefix" ] || return 0
  WINEPREFIX=$prefix wineserver -k 2>/dev/null
  WINEPREFIX=$prefix wineserver -w 2>/dev/null
  rm -rf "$prefix" 2>/dev/null || true
}
trap cleanup EXIT
if printf '%s\n' "${presets[@]}" | grep -q '^windows'; then
  prefix=$(mktemp -d /tmp/brantlow-wine.XXXXXX)
  export BRANTLOW_WINEPREFIX=$prefix
  WINEDEBUG=-all WINEPREFIX=$prefix wineboot -i >/dev/null 2>&1
  # Each Windows program takes its temporary folder from BRANTLOW_WINE_TEMP, so
  # every e2e sandbox has its own while all of them share one wineserver.
  for name in TEMP TMP; do
    WINEDEBUG=-all WINEPREFIX=$prefix wine reg add 'HKCU\Environment' /v $name /t REG_EXPAND_SZ \
      /d '%BRANTLOW_WINE_TEMP%' /f >/dev/null 2>&1
  done
  WINEPREFIX=$prefix wineserver -w
  mkdir -p "$prefix/temp"
  export BRANTLOW_WINE_TEMP="Z:${prefix//\//\\}\\temp"
  # One server for the whole run: starting one costs most of a short Wine run,
  # and two servers on one prefix do not see each other's registry writes.
  WINEPREFIX=$prefix wineserver -p
  # Wine's services start with the first program and live as long as the
  # server: started here, they hold no test's output pipe open (ctest would
  # wait for it to close).
  WINEDEBUG=-all WINEPREFIX=$prefix wine cmd /c exit </dev/null >/dev/null 2>&1
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
failed=()
for p in "${presets[@]}"; do
  echo "=== tests: $p"
  jobs=$(nproc); case $p in windows-*) jobs=4;; esac
  ctest --preset "$p" -j "$jobs" || failed+=("$p")
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED presets: ${failed[*]}"
  exit 1
fi
echo "all tests passed: ${presets[*]}"
