#!/bin/sh
# The wall limit counts the flight's CPU time: a flight held off the CPU
# (stopped, as a busy machine holds it) for longer than the limit still
# flies to its end, and one that never runs again is killed after ten
# times the limit and recorded hung.
#   campaign_wall_limit_test.sh PROGRAM SCENARIO OUT
# Hunts: a busy machine (--jobs beyond its cores) recording false `hung`
# flights, and a stopped flight left waiting for ever.
set -u
prog=$1 scenario=$2 out=$3
rm -rf "$out"
mkdir -p "$out"
fail() { echo "FAIL: $*" >&2; exit 1; }
printf 'wall_limit 1\nfamily ei\n  count 1\n  base %s\nend\n' "$scenario" >"$out/one.campaign"

# The runner's child once it has one (the kernel's list of a task's children).
child_of() {
  i=0
  while [ $i -lt 4000 ]; do # 20 s
    first=
    read -r first _ <"/proc/$1/task/$1/children" 2>/dev/null # the list has no line end: read says false
    [ -n "$first" ] && { echo "$first"; return; }
    i=$((i + 1))
    sleep 0.005
  done
}
fly() {
  name=$1 held=$2
  (exec "$prog" --campaign "$out/one.campaign" --out "$out/$name" --jobs 1 --quiet --no-report) >/dev/null 2>&1 &
  runner=$!
  child=$(child_of "$runner")
  [ -n "$child" ] || fail "no flight started"
  kill -STOP "$child"
  [ "$held" -gt 0 ] && { sleep "$held"; kill -CONT "$child"; }
  wait "$runner"
  result=$(sed -n '2p' "$out/$name/results.csv" | awk -F, '{ for (i = 1; i <= NF; ++i) if ($i == "hung" || $i == "stopped" || $i == "crashed") { print $i; exit } }')
}

fly held 3
[ "$result" = stopped ] || fail "a flight held off the CPU for 3 s of a 1 s limit ended '$result', not stopped"
fly lost 0
[ "$result" = hung ] || fail "a flight stopped for good ended '$result', not hung"
echo "held 3 s: stopped; stopped for good: hung"
