#!/bin/sh
# Makes the wine prefix of this build folder once (WINEPREFIX from the
# environment) with a TrueType font for the dialogs' text, and waits for the
# wine server to stop, so that every wine test starts from a quiet prefix.
# Arguments: xvfb-run, wine, wineserver.
set -e
# No Mono or Gecko installer, and no debugger that would wait on a crash.
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
xvfb_run=$1 wine=$2 wineserver=$3
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    "$xvfb_run" -a "$wine" wineboot -i
    "$wineserver" -w
fi
fonts="$WINEPREFIX/drive_c/windows/Fonts"
mkdir -p "$fonts"
for font in /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf; do
    [ -f "$font" ] && cp -f "$font" "$fonts/"
done
ls "$fonts"/DejaVuSans.ttf >/dev/null
"$wineserver" -w
echo "wine prefix ready: $WINEPREFIX"
