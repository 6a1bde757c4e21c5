#!/bin/sh
# Flies the DLL in the Windows test host under wine on a virtual display:
# a copy of data/host as the working folder, the DLL in its Modules\Plugin,
# and the screenshot written as PNG beside the built DLL.
# Arguments: xvfb-run, wine, wineserver, convert, orbiter.exe, Dovrane.dll,
# data/host, run folder, screenshot PNG, then the host's own arguments if any:
# "no-site" runs from a working folder without the host's Orbiter.cfg and
# Config (only the profile file), "no-profile" from one whose profile has a
# nan row, "fly ..." flies in the simulated world.
set -e
# No Mono or Gecko installer, and no debugger that would wait on a crash.
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
xvfb_run=$1 wine=$2 wineserver=$3 convert=$4 host=$5 dll=$6 data=$7 run=$8 png=$9
shift 9
mode=${1:-}
rm -rf "$run"
mkdir -p "$run"
cp -R "$data"/. "$run"/
cp "$host" "$run/orbiter.exe"
cp "$dll" "$run/Modules/Plugin/Dovrane.dll"
if [ "$mode" = "no-site" ]; then
    rm -rf "$run/Orbiter.cfg" "$run/Config"
fi
if [ "$mode" = "no-profile" ]; then
    sed -i '5s/.*/nan 7518 5106/' "$run/Modules/Plugin/Dovrane.ini"
fi
# The host's files as a Windows installation holds them: CR LF line ends.
find "$run" \( -name '*.cfg' -o -name '*.ini' \) -exec sed -i 's/\r*$/\r/' {} +
rm -f "$png"
cd "$run"
status=0
"$xvfb_run" -a -s "-screen 0 1024x768x24" sh -c 'wine=$1 wineserver=$2; shift 2; "$wine" orbiter.exe "Modules\\Plugin\\screen.bmp" "$@"; rc=$?; "$wineserver" -w; exit $rc' \
    sh "$wine" "$wineserver" "$@" || status=$?
if [ -f "Modules/Plugin/screen.bmp" ]; then
    "$convert" "Modules/Plugin/screen.bmp" "$png"
    echo "screenshot: $png"
fi
exit $status
