#!/usr/bin/env bash
# Builds the Linux bootstrapper and runs it in a throw-away sandbox: the usage
# screen, then a run with an invalid option, then the log both runs wrote.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh linux
exe=$PWD/build/linux/brantlow

sandbox=$(mktemp -d /tmp/brantlow-demo.XXXXXX)
trap 'rm -rf "$sandbox"' EXIT
mkdir -p "$sandbox/tmp"
cd "$sandbox"
# Everything the program touches stays in the sandbox.
export TMPDIR=$sandbox/tmp BRANTLOW_REGISTRY=$sandbox/registry.reg BRANTLOW_UI=console
: >"$sandbox/machine.profile"
export BRANTLOW_MACHINE=$sandbox/machine.profile

echo "\$ brantlow /?"
"$exe" /LogFile demo.log /? || true
echo "\$ brantlow /foo"
set +e
"$exe" /LogFile demo.log /foo
echo "exit code: $?"
set -e
echo "--- demo.log"
cat demo.log
