#!/bin/sh
# Every way a campaign's or a flight's output can fail, and every damaged or
# foreign folder a merge can be handed: each gives its message and exit
# status, and nothing half-written is left behind.
#   campaign_bad_output_test.sh PROGRAM SHARDS_CAMPAIGN SCENARIO OUT
# Hunts: a failed write reported as success ("Campaign of 0 flights", exit 0),
# a merge that writes before it has checked every folder, or mixes in a
# damaged shard, another campaign's shard, a duplicate, or its own --out.
set -u
prog=$1 campaign=$2 scenario=$3 out=$4
rm -rf "$out"
mkdir -p "$out"
failed=0

# check NAME STATUS REGEX COMMAND...: COMMAND exits STATUS (a number, or
# alternatives such as 0|1) with stderr matching REGEX.
check() {
  name=$1 want=$2 regex=$3
  shift 3
  "$@" >"$out/$name.out" 2>"$out/$name.err"
  got=$?
  if ! echo "$got" | grep -Eqx -- "$want" || ! grep -Eq -- "$regex" "$out/$name.err"; then
    echo "FAIL $name: exit $got (expected $want), stderr:" >&2
    cat "$out/$name.err" >&2
    echo "  expected to match: $regex" >&2
    failed=1
  fi
}
# A command under a file-size limit of BLOCKS of 512 bytes: writes beyond fail as on a full disk.
limited() { blocks=$1; shift; sh -c 'ulimit -f "$0"; exec "$@"' "$blocks" "$@"; }
fly() { c=$1 o=$2; shift 2; "$prog" --campaign "$c" --out "$o" --jobs 2 --quiet --no-report "$@"; }

# Shards of the fixture campaign, and one of a campaign that differs in one
# dispersion only (same seed, count and columns).
for k in 1 2 3; do
  "$prog" --campaign "$campaign" --out "$out/s$k" --shard $k/3 --jobs 2 --quiet --no-report >/dev/null 2>&1
  [ -f "$out/s$k/results.csv" ] || { echo "FAIL: shard $k wrote no results" >&2; exit 1; }
done
fixtures=$(cd "$(dirname "$campaign")" && pwd)
sed -e 's/crosswind uniform -6 6/crosswind uniform -50 50/' -e "s|base |base $fixtures/|" "$campaign" >"$out/other.campaign"
"$prog" --campaign "$out/other.campaign" --out "$out/other" --shard 1/3 --jobs 2 --quiet --no-report >/dev/null 2>&1
damaged() { rm -rf "$out/$1"; cp -r "$out/s1" "$out/$1"; }

# Damaged shards, each refused with its path and line; the merge writes nothing.
damaged header; sed -i '1s/^case/kase/' "$out/header/results.csv"
damaged empty; : >"$out/empty/results.csv"
damaged cut; head -c -40 "$out/s1/results.csv" >"$out/cut/results.csv"
damaged short; echo "3,final,1" >>"$out/short/results.csv"
damaged garbage; echo "garbage" >>"$out/garbage/results.csv"
damaged foreign; tail -n 1 "$out/s2/results.csv" >>"$out/foreign/results.csv"
damaged timing; echo "0,final,0,1.0" >>"$out/timing/timing.csv"
damaged nodigest; sed -i '/^digest=/d' "$out/nodigest/campaign.txt"
cp -r "$out/s1" "$out/again"
lines=$(wc -l <"$out/s1/results.csv")
merge() { "$prog" --merge "$@" --out "$out/merged" --quiet --no-report; }
check merge-header 2 "header/results.csv:1: the header is not the campaign's" merge "$out/header" "$out/s2" "$out/s3"
check merge-empty 2 "empty/results.csv:1: no header: an empty file" merge "$out/empty" "$out/s2" "$out/s3"
check merge-cut 2 "cut/results.csv:$lines: cut short \(no line end\)" merge "$out/cut" "$out/s2" "$out/s3"
check merge-short 2 "short/results.csv:$((lines + 1)): 3 fields, the header has" merge "$out/short" "$out/s2" "$out/s3"
check merge-garbage 2 "garbage/results.csv:$((lines + 1)): 1 fields" merge "$out/garbage" "$out/s2" "$out/s3"
check merge-foreign 2 "foreign/results.csv:$((lines + 1)): no case of this campaign's shard 1/3" \
  merge "$out/foreign" "$out/s2" "$out/s3"
check merge-timing 2 "timing/timing.csv:[0-9]+: 4 fields, the header has 5" merge "$out/timing" "$out/s2" "$out/s3"
check merge-nodigest 2 "nodigest/campaign.txt: no digest= line" merge "$out/nodigest" "$out/s2" "$out/s3"
check merge-other 2 "other' holds the results of another campaign" merge "$out/s1" "$out/s2" "$out/other"
check merge-twice 2 "case 0 is in both '.*/s1' and '.*/again'" merge "$out/s1" "$out/again" "$out/s2" "$out/s3"
check merge-missing 2 "9 of the campaign's 13 cases are in the folders \(case 2 is in none\); --partial" \
  merge "$out/s1" "$out/s2"
[ -e "$out/merged" ] && { echo "FAIL: a refused merge wrote $out/merged" >&2; failed=1; }
# Taken with a warning; the status is then the flights' own (0 or 1).
check merge-partial '0|1' "warning: 9 of the campaign's 13 cases" merge "$out/s1" "$out/s2" --partial
check merge-out-is-input 2 "--out '.*/s1/?' is one of the folders merged" \
  "$prog" --merge "$out/s1" "$out/s2" "$out/s3" --out "$out/s1/" --quiet --no-report
[ -d "$out/s1/failures" ] && [ -f "$out/s1/results.csv" ] || { echo "FAIL: --out among the inputs harmed it" >&2; failed=1; }

# Outputs that cannot be written: refused before a flight, or stopped at the failed write.
check out-read-only 2 "cannot write '/proc/self/journal.csv'" fly "$campaign" /proc/self
check out-full 2 "cannot write '.*/full/journal.csv': File too large" limited 4 "$prog" --campaign "$campaign" \
  --out "$out/full" --jobs 2 --quiet --no-report
[ -f "$out/full/journal.csv" ] && [ "$(tail -c 1 "$out/full/journal.csv" | od -An -c | tr -d ' ')" = '\n' ] ||
  { echo "FAIL: the journal of a full disk ends in a cut row" >&2; failed=1; }
check write-cases-full 2 "cannot write '.*/cases/final-0.scn': File too large" limited 2 "$prog" --campaign "$campaign" \
  --out "$out/cases" --write-cases
check log-dev-full 2 "cannot write '/dev/full': No space left on device" "$prog" "$scenario" --quiet --log /dev/full
check log-full 2 "cannot write '.*/log/flight.csv': File too large" sh -c \
  'mkdir -p "$1/log" && ulimit -f 8 && exec "$0" "$2" --quiet --log "$1/log/flight.csv"' "$prog" "$out" "$scenario"
[ -z "$(ls -A "$out/log")" ] || { echo "FAIL: a failed log left $(ls -A "$out/log")" >&2; failed=1; }

# A flight stopped by SIGTERM leaves no hidden half of its log, nor its report's staging folder.
long_flight="$(dirname "$scenario")/deorbit-to-stop.scn"
mkdir -p "$out/stopped"
for output in "--log $out/stopped/flight.csv" "--report $out/stopped/report"; do
  (exec "$prog" "$long_flight" --quiet $output) >/dev/null 2>&1 &
  flight=$!
  sleep 0.3
  kill -TERM "$flight"
  wait "$flight"
  left=$(ls -A "$out/stopped" | grep '^\.')
  [ -z "$left" ] || { echo "FAIL: a stopped flight ($output) left $left" >&2; failed=1; }
done

# Oversized and endless inputs, refused at the size limit.
check campaign-dev-zero 2 "^/dev/zero:0: not a regular file \(a FIFO, socket or device\), not a campaign file" \
  fly /dev/zero "$out/zero"
printf 'family f\n  count 1\n  base /dev/zero\nend\n' >"$out/zero-base.campaign"
check base-dev-zero 2 "zero-base.campaign:3: base scenario '/dev/zero': not a regular file" \
  fly "$out/zero-base.campaign" "$out/zero"
printf 'family f\n  count 1000000\n  start ground latitude 0 longitude 0\nend\n' >"$out/count.campaign"
check count-limit 2 "count.campaign:2: count must lie from 1 to 100000" fly "$out/count.campaign" "$out/count"

# A family name too long for a file name: its failing case still written, under a shortened name.
long=$(printf 'f%.0s' $(seq 300))
printf 'family %s\n  count 1\n  start ground latitude 28.6 longitude -80.7\n  time_limit 1\n  expect stopped\nend\n' \
  "$long" >"$out/long.campaign"
check long-family 1 "has a name too long for a file: its failing cases are written as failures/f{64}~[0-9a-f]{16}-0.scn" \
  fly "$out/long.campaign" "$out/long"
[ "$(ls "$out/long/failures" | wc -l)" -eq 1 ] || { echo "FAIL: no failure file of the long family" >&2; failed=1; }

# A folder of another campaign is not resumed.
check resume-other 2 "s2/journal.csv:1: the flights of another campaign or shard" \
  "$prog" --campaign "$campaign" --out "$out/s2" --shard 1/3 --quiet --no-report
check resume-nothing 2 "--resume: no .*/none/journal.csv to resume from" fly "$campaign" "$out/none" --resume

# One runner a folder; what a runner killed outright left half-written is removed by the next.
fly "$campaign" "$out/locked" >/dev/null 2>&1
flock "$out/locked/journal.csv" sleep 3 &
holder=$!
sleep 0.5
check locked 2 "another run is flying into '.*/locked'" fly "$campaign" "$out/locked"
wait "$holder"
: >"$out/locked/.results.csv.tmp-AbC123"
fly "$campaign" "$out/locked" >/dev/null 2>&1
[ ! -e "$out/locked/.results.csv.tmp-AbC123" ] || { echo "FAIL: a killed run's temporary file stays" >&2; failed=1; }

# A folder whose name reads as shell is only a name: the report page is drawn
# into it and nothing of the name is run.
odd="$out/it's \$(touch $out/ran)"
"$prog" --merge "$out/s1" "$out/s2" "$out/s3" --out "$odd" --quiet >/dev/null 2>"$out/odd.err"
[ -f "$odd/report.html" ] || { echo "FAIL: no report page in a folder with a quote in its name:" >&2; cat "$out/odd.err" >&2; failed=1; }
[ ! -e "$out/ran" ] || { echo "FAIL: a folder's name was run as a command" >&2; failed=1; }

# Nothing half-written anywhere.
half=$(find "$out" -name '.*.tmp-*')
[ -z "$half" ] || { echo "FAIL: half-written files left: $half" >&2; failed=1; }
[ "$failed" -eq 0 ] && echo "every bad output and damaged shard refused as it should be"
exit "$failed"
