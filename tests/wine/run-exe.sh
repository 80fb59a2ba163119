#!/usr/bin/env bash
# Runs a Windows program of the build under Wine, in the prefix that the test run
# prepared (scripts/test.sh makes a fresh one per run), with Wine's chatter off.
set -u
export WINEDEBUG=-all
export WINEPREFIX=${BRANTLOW_WINEPREFIX:-${WINEPREFIX:-$HOME/.wine-brantlow}}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
exec wine "$@"
