#!/usr/bin/env bash
# Regenerates the dialog screenshots in docs/screenshots/ on a virtual X display
# of their own (Xvfb), taken with ImageMagick's `import -window root`.
#
#   scripts/screenshots.sh            every section below
#   scripts/screenshots.sh gtk        only the named sections (gtk, win32)
#
# Each section is a function <name>_screenshots. Nothing outside a temporary
# folder is touched: every run has its own registry store, machine profile and TMPDIR.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out=$here/docs/screenshots
mkdir -p "$out"

# Starts Xvfb on a free display; sets DISPLAY_NUMBER and XVFB_PID.
start_xvfb() {
  local fifo; fifo=$(mktemp -u); mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  XVFB_PID=$!
  read -r DISPLAY_NUMBER <"$fifo"
  rm -f "$fifo"
}

# snap TITLE smallest|largest OUT: the screen, cut to the top-level window of
# that title (the smallest or largest of them), under a strip with its title:
# the virtual display has no window manager to draw frames.
snap() {
  local geometry
  geometry=$(xwininfo -display ":$DISPLAY_NUMBER" -root -tree | grep -F "\"$1\":" |
    sed -n 's/.* \([0-9]*\)x\([0-9]*\)+-\{0,1\}[0-9]*+-\{0,1\}[0-9]* *+\([0-9-]*\)+\([0-9-]*\)$/\1 \2 \3 \4/p' |
    awk '{ print $1 * $2, $1 "x" $2 "+" $3 "+" $4 }' | sort -n | { [ "$2" = smallest ] && head -n 1 || tail -n 1; } |
    cut -d' ' -f2)
  import -display ":$DISPLAY_NUMBER" -window root png:- |
    convert - -crop "$geometry" +repage -background '#33475b' -splice 0x26 -fill white -font DejaVu-Sans \
      -pointsize 13 -gravity northwest -annotate +8+5 "$1" -bordercolor '#33475b' -border 1 "$3"
}

# Waits (up to 15 s) until a top-level window with that exact title exists.
wait_for_window() {
  local i
  for i in $(seq 150); do
    xwininfo -display ":$DISPLAY_NUMBER" -root -tree 2>/dev/null | grep -qF "\"$1\"" && return 0
    sleep 0.1
  done
  echo "screenshots: no window \"$1\"" >&2
  return 1
}

# ---------------------------------------------------------------------- gtk
# The Linux build's GTK windows. BRANTLOW_BUILD names the build folder
# (default build/linux). The main dialog, the extraction window and the message
# box are the README's sample (samples/configuration.xml with demo.sh's payload),
# packed as a user gets it; the language selector and the download window, which
# the sample has not, come from small documents of their own. The run is
# clicked through with the GTK backend's test hook BRANTLOW_GTK_ACTIONS
# (ui/gtk/views.h): each window is shot once it is up, while the hook's wait
# keeps it open.
gtk_screenshots() {
  local build=${BRANTLOW_BUILD:-$here/build/linux}
  local exe=$build/brantlow pack=$build/brantlow-pack helper=$build/tests/process_helper
  for f in "$exe" "$pack" "$helper"; do
    [ -x "$f" ] || { echo "screenshots: build first ($f is missing)" >&2; return 1; }
  done
  GTK_WORK=$(mktemp -d)
  local work=$GTK_WORK
  start_xvfb
  # Also when a step fails: set -e ends the script without returning.
  gtk_cleanup() { kill "$XVFB_PID" 2>/dev/null || true; rm -rf "$GTK_WORK"; }
  trap gtk_cleanup EXIT
  mkdir -p "$work/tmp"
  printf 'processor = x64\nlcid_user = 1033\n' >"$work/machine.profile"  # as demo.sh's

  local schema='<schema version="1.7.29433.0" generator="screenshots"/>'
  local texts='dialog_caption="Example Product Setup" install_caption="&amp;Install" skip_caption="&amp;Skip"
    cancel_caption="Cancel" status_installed="(installed)" status_notinstalled="(not installed)"
    installation_completed="Example Product is ready." dialog_otherinfo_caption="Release notes"
    dialog_otherinfo_link="https://example.com/notes" cab_dialog_caption="Extracting files"
    cab_dialog_message="Extracting %s" installing_component_wait="%s, please wait..."'
  local message='dialog_message="Example Product needs the components below. Components already on this machine are shown as installed."'
  cmd() { echo "$helper args $1"; }
  comp() {  # name description [attributes]
    echo "<component type=\"cmd\" description=\"$2\" command=\"$(cmd "$1")\" ${3:-}>"\
"<installedcheck type=\"check_file\" filename=\"$work/$1\"/></component>"
  }
  cat >"$work/languages.xml" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<configurations show_language_selector="true" language_selector_title="Example Product Setup">$schema
<configuration type="install" language="Deutsch" language_id="1031" $texts $message>$(comp de 'Deutsch')</configuration>
<configuration type="install" language="English" language_id="1033" $texts $message>$(comp en 'English')</configuration>
<configuration type="install" language="Français" language_id="1036" $texts $message>$(comp fr 'Français')</configuration>
</configurations>
EOF
  cat >"$work/download.xml" <<EOF
<configurations>$schema
<configuration type="install" $texts $message><component type="cmd" description="Example Package" command="$(cmd pkg)">
<installedcheck type="check_file" filename="$work/pkg"/>
<downloaddialog dialog_caption="Download components" dialog_message="Example Package is downloaded from example.com before it is installed."
  dialog_message_downloading="Downloading..." dialog_message_connecting="Connecting..."
  dialog_message_sendingrequest="Sending request..." buttonstart_caption="&amp;Start" buttoncancel_caption="Cancel"
  autostartdownload="false">
<download componentname="pkg" sourceurl="http://127.0.0.1:9/pkg.bin" destinationpath="$work/dl" alwaysdownload="true"/>
</downloaddialog></component></configuration>
</configurations>
EOF
  # The sample as demo.sh packs it; a second setup carries a large file more,
  # so that its extraction window stays long enough to be shot.
  cp "$here/samples/configuration.xml" "$work/configuration.xml"
  bash "$here/scripts/sample_payload.sh" "$work/payload" >/dev/null
  (cd "$work" && "$pack" --config configuration.xml --payload payload -o setup >/dev/null)
  mkdir "$work/payload-large"
  cp "$work/payload/"*.msi "$work/payload-large/"
  head -c 40000000 /dev/urandom >"$work/payload-large/sample-data.bin"
  (cd "$work" && "$pack" --config configuration.xml --payload payload-large -o setup-large >/dev/null)
  # On Linux "msiexec" is the build's stand-in, found beside the setup program first.
  cp "$build/msiexec" "$build/wusa.exe" "$work/"
  cp "$build/brantlow-gtk.so" "$work/"  # the packed program draws with the module beside it

  # shoot NAME WINDOW-TITLE smallest|largest SECONDS ACTIONS PROGRAM ARGS...: runs
  # PROGRAM, shoots gtk-NAME.png SECONDS after the window shows, waits for the run.
  shoot() {
    local name=$1 title=$2 pick=$3 delay=$4 actions=$5; shift 5
    local program=$1; shift
    (cd "$work" && env -u LC_ALL LANG=C.UTF-8 DISPLAY=":$DISPLAY_NUMBER" BRANTLOW_UI=gtk NO_AT_BRIDGE=1 GTK_CSD=1 \
      TMPDIR="$work/tmp" BRANTLOW_REGISTRY="$work/registry.reg" BRANTLOW_MACHINE="$work/machine.profile" \
      BRANTLOW_GTK_ACTIONS="$actions" BRANTLOW_MESSAGEBOX_TIMEOUT_MS=2000 \
      "$program" /LogFile "$name.log" "$@" >/dev/null 2>&1) &
    local run=$!
    if wait_for_window "$title"; then
      sleep "$delay"
      snap "$title" "$pick" "$out/gtk-$name.png"
      echo "screenshots: docs/screenshots/gtk-$name.png"
    fi
    local i
    for i in $(seq 200); do kill -0 "$run" 2>/dev/null || break; sleep 0.1; done
    kill "$run" 2>/dev/null || true
    wait "$run" 2>/dev/null || true
  }
  shoot main "Sample Setup" largest 0.8 "wait=3000;cancel" "$work/setup"
  shoot language-selector "Example Product Setup" largest 0.8 "wait=3000;cancel;ok" \
    "$exe" /ConfigFile languages.xml
  shoot download "Download components" largest 0.8 "install;wait=3000;cancel;ok;cancel" "$exe" /ConfigFile download.xml
  shoot message-box "Brantlow" smallest 0.8 "wait=3000;ok" "$work/setup" /DisplayCab
  # The extraction window over the main dialog, both of the sample's caption.
  shoot extraction "Sample Setup" smallest 1 "install;ok;ok" "$work/setup-large"
  gtk_cleanup
  trap - EXIT
}

# -------------------------------------------------------------------- win32
# The Windows build's dialogs under Wine, photographed by the Wine UI tests
# (tests/e2e/test_win32_ui.py) while they drive them: the desktop is drawn as a
# window with title bars, and each dialog is cut from it. BRANTLOW_WIN32_BUILD
# names the build folder (default build/windows-x86); BRANTLOW_WINEPREFIX a
# prepared Wine prefix (default: a fresh one, removed afterwards).
win32_screenshots() {
  local build=${BRANTLOW_WIN32_BUILD:-$here/build/windows-x86}
  for f in "$build/brantlow.exe" "$build/tests/ui_driver.exe" "$build/tests/process_helper.exe"; do
    [ -f "$f" ] || { echo "screenshots: build first ($f is missing)" >&2; return 1; }
  done
  local work; work=$(mktemp -d)
  local prefix=${BRANTLOW_WINEPREFIX:-}
  if [ -z "$prefix" ]; then
    prefix=$work/wine
    WINEDEBUG=-all WINEPREFIX=$prefix wineboot -i >/dev/null 2>&1
    WINEPREFIX=$prefix wineserver -w
  fi
  trap '[ "$prefix" = "$work/wine" ] && WINEPREFIX=$prefix wineserver -k 2>/dev/null; rm -rf "$work"' RETURN
  # The main dialog is the README's sample, packed with demo.sh's payload.
  bash "$here/scripts/sample_payload.sh" "$work/payload" >/dev/null
  (cd "$here/tests/e2e" && BRANTLOW_TARGET=wine BRANTLOW_BUILD="$build" BRANTLOW_EXE="$build/brantlow.exe" \
    BRANTLOW_WINE_RUN="$here/tests/wine/run-exe.sh" BRANTLOW_WINEPREFIX="$prefix" BRANTLOW_SCREENSHOTS="$work/shots" \
    BRANTLOW_SAMPLE_PAYLOAD="$work/payload" \
    python3 -m unittest -q test_win32_ui.Win32UiTest.test_sample_setup_shows_the_samples_texts \
      test_win32_ui.Win32UiTest.test_download_window_waits_for_start_and_cancel_ends_it \
      test_win32_ui.Win32UiTest.test_language_selector_follows_the_highlighted_position_and_confirms)
  local shot
  for shot in sample-main:main download:download language-selector:language-selector; do
    cp "$work/shots/${shot%%:*}.png" "$out/win32-${shot#*:}.png"
    echo "screenshots: docs/screenshots/win32-${shot#*:}.png"
  done
}

sections=("$@")
if [ ${#sections[@]} -eq 0 ]; then
  mapfile -t sections < <(declare -F | awk '{print $3}' | sed -n 's/_screenshots$//p')
fi
for section in "${sections[@]}"; do "${section}_screenshots"; done
