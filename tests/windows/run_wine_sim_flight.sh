#!/bin/sh
# Flies a scenario that starts in the air twice: the Linux module in
# dovrane-sim, and the DLL in the Windows test host's copy of the same
# simulated world under wine; the two stop points must lie within a metre.
# Arguments: python3, dovrane-sim, scenario, output folder, then the
# arguments of run_wine_host.sh (xvfb-run ... screenshot PNG).
set -e
python=$1 sim=$2 scn=$3 out=$4
shift 4
if [ ! -x "$sim" ]; then
    echo "no dovrane-sim at $sim: build the dev preset first (make test does)" >&2
    exit 1
fi
dir=$(cd "$(dirname "$scn")" && pwd)
key() { awk -v k="$1" '$1 == k { print $2; exit }' "$scn"; }
start() { grep '^start atmosphere' "$scn" | awk -v k="$1" '{ for (i = 1; i < NF; i++) if ($i == k) { print $(i + 1); exit } }'; }
vessel=$(key vessel)
case $vessel in /*) ;; *) vessel="$dir/$vessel" ;; esac
if [ "$(key elevation)" = off ]; then
    echo "$scn: the Windows test host flies the world's terrain: a scenario with elevation on expected" >&2
    exit 1
fi
if [ "$(start gear)" != "up" ] || [ "$(grep -c '^at ' "$scn")" != 1 ]; then
    echo "$scn: a start in the air with the gear up and one pilot's action (the command at 0) expected" >&2
    exit 1
fi
rm -rf "$out"
mkdir -p "$out"
# The Linux module, a log row every step: the last row is the vessel at the module's last step.
"$sim" "$scn" --quiet --summary --log "$out/linux.csv" --log-interval "$(key step)" > "$out/linux-summary.txt"
sh "$(dirname "$0")/run_wine_host.sh" "$@" fly "$vessel" "$(start latitude)" "$(start longitude)" \
    "$(start altitude)" "$(start speed)" "$(start heading)" "$(start fpa)" "$(start aoa)" "$(start bank)" \
    "$(key step)" "$(key mjd)" "$(key time_limit)" | tee "$out/wine.txt"
"$python" - "$out/linux.csv" "$out/linux-summary.txt" "$out/wine.txt" <<'PY'
import math, re, sys
rows = open(sys.argv[1]).read().split("\n")
last = [r for r in rows if r.strip()][-1].split(",")
linux_time, linux_lat, linux_lon = float(last[0]), float(last[2]), float(last[3])
summary = dict(l.split("=", 1) for l in open(sys.argv[2]).read().split("\n") if "=" in l)
m = re.search(r"result=(\w+) time=(\S+) latitude_deg=(\S+) longitude_deg=(\S+)", open(sys.argv[3]).read())
if not m or summary.get("result") != "stopped":
    print("FAIL: no stop to compare (dovrane-sim: %s, wine: %s)" % (summary.get("result"), m and m.group(1)))
    sys.exit(1)
wine_time, wine_lat, wine_lon = float(m.group(2)), float(m.group(3)), float(m.group(4))
p1, p2 = math.radians(linux_lat), math.radians(wine_lat)
h = math.sin((p2 - p1) / 2) ** 2 + math.cos(p1) * math.cos(p2) * math.sin(math.radians(wine_lon - linux_lon) / 2) ** 2
apart = 2 * 6371010.0 * math.asin(math.sqrt(h))
print("stop: dovrane-sim %.3f s %.7f %.7f (along %s m, across %s m); wine %.3f s %.9f %.9f; %.3f m apart"
      % (linux_time, linux_lat, linux_lon, summary.get("stop_along"), summary.get("stop_across"),
         wine_time, wine_lat, wine_lon, apart))
ok = apart <= 1.0 and m.group(1) == "stopped"
print("%s: the DLL's stop within 1 m of the Linux module's" % ("ok  " if ok else "FAIL"))
sys.exit(0 if ok else 1)
PY
