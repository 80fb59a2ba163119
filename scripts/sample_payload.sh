#!/usr/bin/env bash
# Builds the sample document's payload into the folder given: the two Windows
# Installer packages samples/configuration.xml names, made with wixl from
# samples/sample.wxs. Used by demo.sh and screenshots.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$1
mkdir -p "$out"
build_msi() {  # name, product code, version
  # The package carries its own source as its file, found beside it.
  cp "$root/samples/sample.wxs" "$out/sample.wxs"
  (cd "$out" && wixl -D ProductCode="$2" -D ComponentCode="$2" -D Name="$1" -D Version="$3" \
     -o "$1.msi" sample.wxs)
  rm "$out/sample.wxs"
}
build_msi sample-runtime '{7E1A3C2B-0001-4D5E-8F90-A1B2C3D4E5F6}' 1.0.0
build_msi sample-app '{7E1A3C2B-0002-4D5E-8F90-A1B2C3D4E5F6}' 2.1.0
