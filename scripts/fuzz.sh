#!/usr/bin/env bash
# Fuzzes the parsers of outside input with libFuzzer (the fuzz preset: clang,
# ASan, UBSan). Usage: scripts/fuzz.sh [target|all] [minutes]
#   target: registry_store document command_line cabinet resource_table version
#           machine_profile, or all (the default), each for the given minutes (10).
# The corpus grows in build/fuzz/corpus/<target>, seeded from tests/fuzz/corpus;
# an input that crashes is written to tests/fuzz/reproducers/<target>/, where the
# test suite replays it from then on. Prints each target's last status line.
set -uo pipefail
cd "$(dirname "$0")/.."
targets=(registry_store document command_line cabinet resource_table version machine_profile)
which=${1:-all}
minutes=${2:-10}
[ "$which" = all ] || targets=("$which")
cmake --preset fuzz >/dev/null && cmake --build --preset fuzz || exit 1
status=0
for t in "${targets[@]}"; do
  corpus=build/fuzz/corpus/$t
  mkdir -p "$corpus" "tests/fuzz/reproducers/$t"
  (
    build/fuzz/tests/fuzz/${t}_fuzz -max_total_time=$((minutes * 60)) -print_final_stats=1 \
      -artifact_prefix="tests/fuzz/reproducers/$t/" "$corpus" "tests/fuzz/corpus/$t" \
      >"build/fuzz/$t.log" 2>&1
    echo "$t: exit $? $(grep -E '^#[0-9]+' "build/fuzz/$t.log" | tail -n 1)"
  ) &
done
wait || status=1
exit $status
