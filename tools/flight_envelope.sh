#!/bin/sh
# The flight envelope by host step: flies each shipped flight to a stop at
# several host steps and prints one line per flight and step (result,
# whether touchdown and stop lie on the runway, how far the stop lies from
# the centreline, the sink rate at touchdown, the largest load). The table
# of sim/README.md ("Flight envelope") comes from this.
# usage: tools/flight_envelope.sh [BUILD_DIR] [STEPS...]   (default build/release)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
[ $# -gt 0 ] && shift
steps=${*:-"0.01 0.02 0.05 0.1 0.2 0.3 0.4 0.5 1.0"}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '%-16s %5s  %-18s %9s %9s %8s %7s\n' flight step result on_runway across_m sink_m/s load_g
for flight in final-to-stop hac-to-stop taem-to-stop ei-to-stop deorbit-to-stop; do
    for step in $steps; do
        sed -e "s|^step .*|step $step|" -e "s|\.\./data/|$root/data/|" "$root/scenarios/$flight.scn" >"$work/s.scn"
        out=$("$build/sim/dovrane-sim" "$work/s.scn" --summary --quiet 2>/dev/null || true)
        field() { echo "$out" | sed -n "s/^$1=//p"; }
        printf '%-16s %5s  %-18s %9s %9.1f %8.2f %7.2f\n' "$flight" "$step" "$(field result)" "$(field on_runway)" \
            "$(field stop_across)" "$(field touchdown_sink)" "$(field max_load)"
    done
done
# The orbital half on its own: the entry interface reached in the entry
# attitude (40 deg angle of attack, wings level), and how far the
# prediction at the end of the burn lay from where the vessel crossed it.
printf '\n%-16s %5s  %-18s %9s %9s %10s\n' flight step result ei_aoa ei_bank ei_error_m
for step in $steps; do
    sed -e "s|^step .*|step $step|" -e "s|\.\./data/|$root/data/|" "$root/scenarios/orbit-to-ei.scn" >"$work/s.scn"
    out=$("$build/sim/dovrane-sim" "$work/s.scn" --summary --quiet 2>/dev/null || true)
    field() { echo "$out" | sed -n "s/^$1=//p"; }
    printf '%-16s %5s  %-18s %9.2f %9.2f %10.0f\n' orbit-to-ei "$step" "$(field result)" "$(field ei_aoa)" \
        "$(field ei_bank)" "$(field ei_predicted_error)"
done
