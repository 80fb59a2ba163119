#!/usr/bin/env bash
# The product's main job in one go: builds the Linux bootstrapper, packs the sample
# document and a small payload (two Windows Installer packages) into one setup, and
# runs it in a throw-away sandbox with its own registry store, machine profile and
# temporary folder: the listing, the payload, a silent install (detection,
# extraction, the chain) and a second run that finds everything installed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash scripts/setup.sh
bash scripts/build.sh linux
build=$root/build/linux

sandbox=$(mktemp -d /tmp/brantlow-demo.XXXXXX)
trap 'rm -rf "$sandbox"' EXIT
mkdir -p "$sandbox/tmp" "$sandbox/payload"
cd "$sandbox"
# Everything the program touches stays in the sandbox.
export TMPDIR=$sandbox/tmp BRANTLOW_REGISTRY=$sandbox/registry.reg BRANTLOW_UI=console
printf 'processor = x64\nlcid_user = 1033\n' >"$sandbox/machine.profile"
export BRANTLOW_MACHINE=$sandbox/machine.profile

bash "$root/scripts/sample_payload.sh" "$sandbox/payload"
cp "$root/samples/configuration.xml" configuration.xml
# On Linux "msiexec" is the build's stand-in, found beside the setup program first:
# it records products in the sandbox's registry store.
cp "$build/msiexec" "$build/wusa.exe" .

step() { echo; echo "\$ $*"; }
step brantlow-pack --config configuration.xml --payload payload -o setup
"$build/brantlow-pack" --config configuration.xml --payload payload -o setup
step ./setup /LogFile setup.log /DisplayConfig
./setup /LogFile setup.log /DisplayConfig
step ./setup /LogFile setup.log /DisplayCab
./setup /LogFile setup.log /DisplayCab
step ./setup /LogFile setup.log /q
set +e
./setup /LogFile setup.log /q; echo "exit code: $?"
step ./setup /LogFile setup.log /q "   (again: everything is installed now)"
./setup /LogFile setup.log /q; echo "exit code: $?"
set -e
echo; echo "--- setup.log"
cat setup.log
