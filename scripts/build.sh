#!/usr/bin/env bash
# Configures and builds the given presets (default: all four).
set -euo pipefail
cd "$(dirname "$0")/.."
presets=("$@"); [ ${#presets[@]} -gt 0 ] || presets=(linux linux-asan windows-x86 windows-x64)
for p in "${presets[@]}"; do
  # Configured every time, so that a build folder follows a preset that changed.
  cmake --preset "$p" >/dev/null
  cmake --build --preset "$p" -j "$(nproc)"
done
