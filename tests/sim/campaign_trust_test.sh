#!/bin/sh
# A campaign's results are those of its inputs, each row its own case's:
#   campaign_trust_test.sh PROGRAM MODULE REPO OUT [PYTHON]
# Hunts: a rerun into a folder of another module, simulator, vessel file or
# host file that hands back the old rows (exit 0, silent under --quiet); a
# journal or shard row of another seed, family, index or result taken into
# results.csv; a flight killed from outside stored as its final row; a
# floors file read only after every flight; a merge beside a runner in one
# folder; a report page left drawing after its runner was stopped; a base
# name that a spreadsheet runs as a formula or matplotlib reads as mathtext;
# a scenario name that makes the KML track invalid XML.
set -u
prog=$1 module=$2 repo=$3 out=$4 python=${5:-}
rm -rf "$out"
mkdir -p "$out"
failed=0
fail() { echo "FAIL $*" >&2; failed=1; }

# check NAME STATUS REGEX COMMAND...: COMMAND exits STATUS (alternatives as 0|1)
# with stderr matching REGEX (- for any stderr).
check() {
  name=$1 want=$2 regex=$3
  shift 3
  "$@" >"$out/$name.out" 2>"$out/$name.err"
  got=$?
  if ! echo "$got" | grep -Eqx -- "$want" || { [ "$regex" != - ] && ! grep -Eq -- "$regex" "$out/$name.err"; }; then
    fail "$name: exit $got (expected $want), stderr:"
    cat "$out/$name.err" >&2
    echo "  expected to match: $regex" >&2
  fi
}
fly() { c=$1 o=$2; shift 2; "$prog" --campaign "$c" --out "$o" --jobs 2 --quiet --no-report --module "$module" "$@"; }

# Private copies of the host folder and the vessel file, named by a base scenario.
cp -r "$repo/data/host" "$out/host"
cp "$repo/data/vessels/shuttle.cfg" "$out/vessel.cfg"
sed -e "s|^host .*|host $out/host|" -e "s|^vessel .*|vessel $out/vessel.cfg|" \
  "$repo/scenarios/final-to-stop.scn" >"$out/final.scn"
approaches() { # SEED: four approaches to every runway direction in turn
  printf 'seed %s\nfamily final\n  count 4\n  base %s/final.scn\n  vary site sweep every\n' "$1" "$out"
  printf '  vary range normal 15km 500 13.5km 16.5km\nend\n'
}
approaches 5 >"$out/a.campaign"
approaches 6 >"$out/seed6.campaign"

# 1. The identity: the same inputs resume to the same bytes, and say so even
# with --quiet; another module, simulator, vessel file or host file is refused.
fly "$out/a.campaign" "$out/a" >/dev/null 2>&1
cp "$out/a/results.csv" "$out/a.results"
check same-inputs '0|1' "resuming from .*/a/journal.csv: 4 of the 4 flights reused .*, 0 to fly" \
  fly "$out/a.campaign" "$out/a"
cmp -s "$out/a.results" "$out/a/results.csv" || fail "same-inputs: the resumed results.csv differs"
cp "$module" "$out/other-module.so" && printf 'x' >>"$out/other-module.so"
check other-module 2 "a/journal.csv:2: its flights were flown with another module build" \
  "$prog" --campaign "$out/a.campaign" --out "$out/a" --quiet --no-report --module "$out/other-module.so"
cp "$prog" "$out/other-sim" && printf 'x' >>"$out/other-sim"
check other-simulator 2 "a/journal.csv:2: its flights were flown with another simulator build" \
  "$out/other-sim" --campaign "$out/a.campaign" --out "$out/a" --quiet --no-report --module "$module"
cp "$out/vessel.cfg" "$out/vessel.keep"
sed -i 's/^dry_mass .*/dry_mass 80000/' "$out/vessel.cfg"
check other-vessel 2 "a/journal.csv:2: its flights were flown with another vessel file" fly "$out/a.campaign" "$out/a"
cp "$out/vessel.keep" "$out/vessel.cfg"
echo "; edited" >>"$out/host/Config/Kennedy.cfg"
check other-host 2 "a/journal.csv:2: its flights were flown with other host files" fly "$out/a.campaign" "$out/a"
cp "$repo/data/host/Config/Kennedy.cfg" "$out/host/Config/Kennedy.cfg"
cmp -s "$out/a.results" "$out/a/results.csv" || fail "a refused rerun changed results.csv"

# 2. Every row proven to be its case: a forged or foreign journal row is
# refused with its line, and so is a shard's in a merge.
fly "$out/seed6.campaign" "$out/seed6" >/dev/null 2>&1
forged() { # NAME SED: the journal of a with SED applied to its first row (line 4)
  rm -rf "$out/$1"; cp -r "$out/a" "$out/$1"; sed -i "4$2" "$out/$1/journal.csv"
}
forged banana 's/,stopped,/,banana,/'
check journal-banana 2 "banana/journal.csv:4: case [0-9]+: result 'banana' is none a flight gives" \
  fly "$out/a.campaign" "$out/banana"
forged index 's/^\([0-9]*\),final,[0-9]*,/\1,final,9,/'
check journal-index 2 "index/journal.csv:4: case [0-9]+: its row_digest is not its own" fly "$out/a.campaign" "$out/index"
forged family 's/^\([0-9]*\),final,/\1,hac,/'
check journal-family 2 "family/journal.csv:4: case [0-9]+: its row_digest is not its own" fly "$out/a.campaign" "$out/family"
rm -rf "$out/seed-row"; cp -r "$out/a" "$out/seed-row"
k=$(sed -n '4s/,.*//p' "$out/a/journal.csv")
row=$(grep "^$k,final," "$out/seed6/journal.csv")
awk -v row="$row" 'NR == 4 { print row; next } { print }' "$out/a/journal.csv" >"$out/seed-row/journal.csv"
check journal-other-seed 2 "seed-row/journal.csv:4: case $k: its row_digest is not its own" \
  fly "$out/a.campaign" "$out/seed-row"
for s in 1 2; do
  fly "$out/a.campaign" "$out/s$s" --shard $s/2 >/dev/null 2>&1
  fly "$out/seed6.campaign" "$out/t$s" --shard $s/2 >/dev/null 2>&1
done
merge() { "$prog" --merge "$@" --out "$out/merged" --quiet --no-report; }
rm -rf "$out/s1-banana"; cp -r "$out/s1" "$out/s1-banana"; sed -i '2s/,stopped,/,banana,/' "$out/s1-banana/results.csv"
check merge-banana 2 "s1-banana/results.csv:2: case 0: result 'banana'" merge "$out/s1-banana" "$out/s2"
rm -rf "$out/s1-seed"; cp -r "$out/s1" "$out/s1-seed"
awk -v row="$(sed -n 2p "$out/t1/results.csv")" 'NR == 2 { print row; next } { print }' "$out/s1/results.csv" \
  >"$out/s1-seed/results.csv"
check merge-other-seed 2 "s1-seed/results.csv:2: case 0: its row_digest is not its own" merge "$out/s1-seed" "$out/s2"
check merge-whole '0|1' - merge "$out/s1" "$out/s2"
cmp -s "$out/a.results" "$out/merged/results.csv" || fail "the merged shards differ from the single run"

# 3. A flight killed from outside is flown again by the same command, at most
# twice; killed a third time its row stands, and the summary says so.
printf 'seed 1\nfamily ground\n  count %s\n  start ground latitude 28.6328 longitude -80.7061\n' 3 >"$out/long.campaign"
printf '  time_limit 3000\n  expect time_limit\n  vary heading uniform 0 360\nend\n' >>"$out/long.campaign"
sed 's/count 3/count 1/' "$out/long.campaign" >"$out/one.campaign"
# fly_killing CAMPAIGN OUT: the first flight's process killed with SIGKILL as it flies.
fly_killing() {
  (exec "$prog" --campaign "$1" --out "$2" --jobs 1 --quiet --no-report --module "$module") >/dev/null 2>"$2.err" &
  runner=$!
  i=0
  until flight=$(pgrep -P "$runner" -n); do
    i=$((i + 1)); [ $i -gt 20000 ] && { fail "no flight of $1 seen to kill"; break; }
  done
  kill -KILL "$flight"
  wait "$runner"
}
fly "$out/long.campaign" "$out/long-whole" >/dev/null 2>&1
fly_killing "$out/long.campaign" "$out/long"
grep -q ',died,' "$out/long/results.csv" && grep -q 'signal 9' "$out/long/results.csv" ||
  fail "killed: no died row with signal 9 in status: $(cat "$out/long.err")"
grep -q "1 flights were killed from outside .*: the same command again flies them again" "$out/long.err" ||
  fail "killed: no word of the flight killed from outside: $(cat "$out/long.err")"
check killed-resumed 0 "3 flights reused .*, 1 to fly, 1 of them again after a kill from outside" \
  fly "$out/long.campaign" "$out/long"
cmp -s "$out/long-whole/results.csv" "$out/long/results.csv" ||
  fail "a killed flight flown again: results.csv differs from the uninterrupted run's"
for attempt in 1 2 3; do
  fly_killing "$out/one.campaign" "$out/one"
done
check killed-stands 1 "0 of the 1 flights reused .*, 0 to fly|1 of the 1 flights reused .*, 0 to fly" \
  fly "$out/one.campaign" "$out/one"
grep -q "case 0 killed from outside 3 times: its row stands as died" "$out/one/summary.txt" ||
  fail "killed three times: the summary does not say its row stands: $(cat "$out/one/summary.txt")"

# 4. Inputs that are no regular file are refused at once; the floors before any flight.
mkfifo "$out/fifo"
printf 'family f\n  count 1\n  base %s/fifo\nend\n' "$out" >"$out/fifo-base.campaign"
cp -r "$out/host" "$out/fifo-host" && rm "$out/fifo-host/Orbiter.cfg" && mkfifo "$out/fifo-host/Orbiter.cfg"
sed "s|^host .*|host $out/fifo-host|" "$out/final.scn" >"$out/fifo-host.scn"
printf 'family f\n  count 1\n  base %s/fifo-host.scn\n  vary site sweep every\nend\n' "$out" >"$out/fifo-host.campaign"
sed "s|^vessel .*|vessel $out/fifo|" "$out/final.scn" >"$out/fifo-vessel.scn"
check fifo-scenario 2 "fifo:0: not a regular file" timeout 20 "$prog" "$out/fifo" --quiet
check fifo-campaign 2 "fifo:0: not a regular file" timeout 20 "$prog" --campaign "$out/fifo" --out "$out/x" --quiet
check fifo-base 2 "fifo-base.campaign:3: base scenario '.*': not a regular file" \
  timeout 20 "$prog" --campaign "$out/fifo-base.campaign" --out "$out/x" --quiet
check fifo-floors 2 "fifo:0: not a regular file" timeout 20 "$prog" --campaign "$out/a.campaign" --out "$out/x" \
  --quiet --floors "$out/fifo"
check fifo-vessel 2 "fifo-vessel.scn:[0-9]+: vessel file '.*' is not a regular file" timeout 20 "$prog" "$out/fifo-vessel.scn" --quiet
check fifo-orbiter-cfg 2 "Orbiter.cfg': not a regular file" timeout 20 "$prog" --campaign "$out/fifo-host.campaign" \
  --out "$out/x" --quiet
# A single flight: the module's read of the FIFO refused, the flight ends.
timeout 20 "$prog" "$out/fifo-host.scn" --quiet >/dev/null 2>&1
[ $? -ne 124 ] || fail "a flight over a host folder whose Orbiter.cfg is a FIFO hangs"
printf 'final on_runway >= 0.9\nfinal on_runwya >= 0.9\n' >"$out/typo.floors"
check floors-first 2 "typo.floors:2: unknown figure 'on_runwya'" fly "$out/a.campaign" "$out/floors" --floors "$out/typo.floors"
[ ! -e "$out/floors" ] || fail "a bad floors file was read after the flights ($out/floors made)"
check merge-floors-first 2 "typo.floors:2: unknown figure" "$prog" --merge "$out/s1" "$out/s2" --out "$out/floors-merged" \
  --quiet --no-report --floors "$out/typo.floors"
[ ! -e "$out/floors-merged" ] || fail "a merge with a bad floors file wrote $out/floors-merged"

# A merge into a folder another run or merge writes into is refused.
mkdir -p "$out/busy"
flock "$out/busy" sleep 3 &
holder=$!
sleep 0.5
check merge-locked 2 "another run or merge is writing into '.*/busy'" \
  "$prog" --merge "$out/s1" "$out/s2" --out "$out/busy" --quiet --no-report
wait "$holder"
[ ! -e "$out/busy/results.csv" ] || fail "a merge refused for the lock wrote results.csv"

# Base names a spreadsheet would run, and one matplotlib would read as mathtext.
cp -r "$out/host" "$out/names"
sed -i -e 's/^Kennedy:/=Kennedy:/' -e 's/^Edwards:/Ed$^^$wards:/' "$out/names/Config/Earth.cfg"
mv "$out/names/Config/Kennedy.cfg" "$out/names/Config/=Kennedy.cfg"
mv "$out/names/Config/Edwards.cfg" "$out/names/Config/Ed\$^^\$wards.cfg"
sed "s|^host .*|host $out/names|" "$out/final.scn" >"$out/names.scn"
sed "s|base .*|base $out/names.scn|" "$out/a.campaign" | sed 's/count 4/count 8/' >"$out/names.campaign"
fly "$out/names.campaign" "$out/names-run" >/dev/null 2>"$out/names.err"
grep -q "'=Kennedy/RW" "$out/names-run/results.csv" || fail "no '=Kennedy site in results.csv: $(cat "$out/names.err")"
! grep -Eq '(^|,)"?[=+@]' "$out/names-run/results.csv" || fail "a results.csv cell begins with = + or @"
check names-resumed '0|1' "8 of the 8 flights reused" fly "$out/names.campaign" "$out/names-run"
if [ -n "$python" ]; then
  check names-report '0|1' - "$prog" --merge "$out/names-run" --out "$out/names-merged" --quiet
  [ -f "$out/names-merged/report.html" ] || fail "no report page of a base named with \$...\$"

  # A scenario name with control characters: the track is valid XML.
  ctl=$(printf '%s/ctl\001\033name.scn' "$out")
  cp "$out/final.scn" "$ctl"
  "$prog" "$ctl" --quiet --kml "$out/ctl.kml" >/dev/null 2>"$out/ctl.err" || fail "no KML: $(cat "$out/ctl.err")"
  "$python" -c 'import sys, xml.dom.minidom; xml.dom.minidom.parse(sys.argv[1])' "$out/ctl.kml" ||
    fail "flight.kml of a scenario named with control characters is no valid XML"

  # A runner stopped while it draws its report page stops the report tool too.
  fly "$out/a.campaign" "$out/drawn" >/dev/null 2>&1
  (exec "$prog" --campaign "$out/a.campaign" --out "$out/drawn" --quiet --module "$module") >/dev/null 2>"$out/drawn.err" &
  runner=$!
  i=0
  until pgrep -f "campaign_report.py $out/drawn\$" >/dev/null; do
    i=$((i + 1)); [ $i -gt 20000 ] && { fail "no report tool seen to stop"; break; }
  done
  kill -TERM "$runner"
  wait "$runner"
  [ $? -eq 3 ] || fail "a runner stopped while drawing its report page: exit status not 3"
  sleep 1
  [ -z "$(pgrep -f "campaign_report.py $out/drawn\$")" ] || fail "the report tool outlives its stopped runner"
  grep -q "report page was stopped by signal 15" "$out/drawn.err" || fail "no word of the stopped report: $(cat "$out/drawn.err")"
  left=$(ls -A "$out/drawn" | grep '^\.')
  [ -z "$left" ] || fail "a stopped report left $left"
fi
[ "$failed" -eq 0 ] && echo "every foreign input, forged row and killed flight handled as it should be"
exit "$failed"
