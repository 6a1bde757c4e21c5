#!/bin/sh
# A campaign's failing cases as a person opens them: each written as a
# readable scenario (degrees, no radians, the host and vessel relative to
# the file) that flies the very same case, the first of a family with its
# flight report beside it, linked from the campaign page.
#   campaign_failure_report_test.sh PROGRAM SCENARIO OUT
# Hunts: a rounded or re-expressed case that flies another flight than the
# campaign's row, absolute paths, a failure page without its flight report.
set -u
prog=$1 scenario=$2 out=$3
rm -rf "$out"
mkdir -p "$out"
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

# Finals that stop on the runway, flown as if they were to crash: every case fails.
printf 'seed 7\nfamily final\n  count 2\n  base %s\n  expect crashed\n  vary range normal 15km 500 13.5km 16.5km\n  vary heading_offset normal 0 1 -3 3\n  vary crosswind uniform -5 5\n  vary wind_from uniform 0 360\n  vary wind_speed uniform 0 8\nend\n' \
  "$scenario" >"$out/failing.campaign"
"$prog" --campaign "$out/failing.campaign" --out "$out/run" --jobs 2 --quiet >"$out/run.out" 2>"$out/run.err"
[ $? -eq 1 ] || { fail "the failing campaign did not exit 1"; cat "$out/run.err" >&2; }

header=$(head -1 "$out/run/results.csv")
column() { echo "$header" | tr ',' '\n' | grep -nx "$1" | cut -d: -f1; }
for field in result touchdown_along touchdown_across touchdown_sink stop_along; do
  eval "col_$field=$(column $field)"
done
for index in 0 1; do
  scn="$out/run/failures/final-$index.scn"
  [ -f "$scn" ] || { fail "no $scn"; continue; }
  # An angle no degrees give exactly stays in radians, shown in degrees on the next line.
  grep -q 'rad\b' "$scn" && ! grep -q '^# in degrees' "$scn" && fail "$scn has angles in radians only: $(grep rad "$scn")"
  grep -q '^start .*deg' "$scn" || fail "$scn has no angle in degrees"
  grep -Eq '^(host|vessel) "/' "$scn" && fail "$scn has absolute paths"
  grep -Eq '[0-9]{18}' "$scn" && fail "$scn has numbers of 18 digits or more"
  [ -f "$out/run/failures/final-$index/index.html" ] || fail "no flight report of final-$index"
  grep -q "failures/final-$index/index.html" "$out/run/report.html" || fail "the campaign page links no report of final-$index"
  # Flown alone from another working folder, it gives the campaign's row.
  row=$(grep "^$index,final,$index," "$out/run/results.csv")
  summary=$(cd / && "$prog" "$scn" --summary 2>/dev/null)
  for field in result touchdown_along touchdown_across touchdown_sink stop_along; do
    eval "c=\$col_$field"
    want=$(echo "$row" | cut -d, -f"$c")
    got=$(echo "$summary" | grep "^$field=" | cut -d= -f2)
    [ "$got" = "$want" ] || fail "final-$index $field: flown alone $got, in the campaign $want"
  done
done
[ $failed -eq 0 ] && echo "failing cases written readable, flying their rows, with their flight reports"
exit $failed
