#!/usr/bin/env bash
# Installs every Debian package the two builds and the tests need, and fetches
# TinyXML's source (for the Windows build and the Linux program) into the build
# cache. Safe to run again.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cache=${BRANTLOW_CACHE:-$here/.cache}
apt_get() { apt-get -o DPkg::Lock::Timeout=600 -o Acquire::Retries=3 "$@"; }
sudo_=""; [ "$(id -u)" = 0 ] || sudo_=sudo

linux_pkgs=(build-essential cmake pkg-config ninja-build libtinyxml-dev libmspack-dev
  libcurl4-openssl-dev zlib1g-dev libgtk-3-dev googletest libgtest-dev libgmock-dev
  msitools wixl gcab cabextract 7zip python3 xvfb xauth imagemagick libbenchmark-dev
  libxml2-utils osslsigncode openssl)
win_pkgs=(g++-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-i686
  binutils-mingw-w64-x86-64 libz-mingw-w64-dev wine wine64 dpkg-dev)

missing() { local p out=(); for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || out+=("$p"); done
  echo "${out[@]:-}"; }

need=$(missing "${linux_pkgs[@]}" "${win_pkgs[@]}")
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo_ dpkg --add-architecture i386
fi
need32=$(missing wine32:i386)
if [ -n "$need$need32" ]; then
  $sudo_ env DEBIAN_FRONTEND=noninteractive bash -c "$(declare -f apt_get); apt_get update -qq"
  # shellcheck disable=SC2086
  $sudo_ env DEBIAN_FRONTEND=noninteractive bash -c "$(declare -f apt_get); apt_get install -y -qq --no-install-recommends $need $need32" >/dev/null
fi

# TinyXML's source: Debian ships no Windows build, and the Linux program links it
# in with the C++ runtime (no shared library to resolve at start-up).
if [ ! -f "$cache/tinyxml/tinyxml.h" ]; then
  src=/etc/apt/sources.list.d/brantlow-src.sources
  if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ && ! grep -qs '^deb-src' /etc/apt/sources.list; then
    $sudo_ tee "$src" >/dev/null <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
    $sudo_ env bash -c "$(declare -f apt_get); apt_get update -qq"
  fi
  rm -rf "$cache/download" && mkdir -p "$cache/download"
  (cd "$cache/download" && apt-get source -qq tinyxml >/dev/null 2>&1)
  dir=$(find "$cache/download" -mindepth 1 -maxdepth 1 -type d -name 'tinyxml-*' | head -n 1)
  rm -rf "$cache/tinyxml" && mkdir -p "$cache/tinyxml"
  cp "$dir"/tinyxml.h "$dir"/tinystr.h "$dir"/tinyxml.cpp "$dir"/tinystr.cpp \
     "$dir"/tinyxmlerror.cpp "$dir"/tinyxmlparser.cpp "$cache/tinyxml/"
  rm -rf "$cache/download"
fi
echo "setup: ready"
