#!/bin/sh
# A campaign stopped mid-way keeps every flight flown and leaves no child
# behind; the same command again flies the rest, to the uninterrupted run's
# results.csv byte for byte.
#   campaign_resume_test.sh PROGRAM CAMPAIGN SHARD OUT
# Hunts: rows lost to a signal, a resumed run that flies a case twice or
# writes other bytes, a stopped child left behind (parent 1, state T) when
# the runner is stopped by SIGTERM or killed outright.
set -u
prog=$1 campaign=$2 shard=$3 out=$4
rm -rf "$out"
mkdir -p "$out"
fail() { echo "FAIL: $*" >&2; exit 1; }
fly() { "$prog" --campaign "$campaign" --shard "$shard" --out "$1" --jobs 4 --quiet --no-report; }

# Processes whose command line names the folder (the runner's children are its forks).
left() {
  for p in /proc/[0-9]*; do
    if tr '\0' ' ' <"$p/cmdline" 2>/dev/null | grep -q -- "--out $1 "; then echo "${p#/proc/}"; fi
  done
}
# Children of a process.
children() {
  for p in /proc/[0-9]*; do
    set -- $(sed 's/^.*) //' "$p/stat" 2>/dev/null)
    [ "${2:-}" = "$runner" ] && echo "${p#/proc/}"
  done
}
# Waits until the journal holds ROWS rows (its two head lines aside).
wait_rows() {
  i=0
  until [ -f "$1/journal.csv" ] && [ "$(($(wc -l <"$1/journal.csv") - 2))" -ge "$2" ]; do
    i=$((i + 1)); [ $i -gt 600 ] && fail "no $2 rows in $1/journal.csv after 60 s"
    sleep 0.1
  done
}

fly "$out/whole" >/dev/null 2>"$out/whole.err"
[ -f "$out/whole/results.csv" ] || fail "the uninterrupted run wrote no results.csv: $(cat "$out/whole.err")"
rows=$(($(wc -l <"$out/whole/results.csv") - 1))

(exec "$prog" --campaign "$campaign" --shard "$shard" --out "$out/cut" --jobs 4 --quiet --no-report) \
  >/dev/null 2>"$out/cut.err" &
runner=$!
wait_rows "$out/cut" $((rows / 3))
# One child stopped: it must die with the others.
stopped=$(children | head -n 1)
[ -n "$stopped" ] && kill -STOP "$stopped"
kill -TERM "$runner"
wait "$runner"
status=$?
[ "$status" -eq 3 ] || fail "exit status $status after SIGTERM, expected 3: $(cat "$out/cut.err")"
grep -q "interrupted (signal 15): .* kept in $out/cut/journal.csv; the same command again" "$out/cut.err" ||
  fail "no word of how to resume: $(cat "$out/cut.err")"
[ -z "$(left "$out/cut")" ] || fail "processes left behind: $(left "$out/cut")"
[ ! -f "$out/cut/results.csv" ] || fail "an interrupted run wrote results.csv"
kept=$(($(wc -l <"$out/cut/journal.csv") - 2))
[ "$kept" -lt "$rows" ] || fail "the campaign ended before it was interrupted ($kept rows)"

fly "$out/cut" >/dev/null 2>"$out/resume.err" || [ $? -eq 1 ] || fail "the resumed run failed: $(cat "$out/resume.err")"
cmp "$out/whole/results.csv" "$out/cut/results.csv" || fail "the resumed results.csv differs from the uninterrupted run's"
echo "interrupted at $kept of $rows flights, resumed: results.csv equal to the byte"

# A runner killed outright (no handler runs) takes its children with it.
(exec "$prog" --campaign "$campaign" --shard "$shard" --out "$out/killed" --jobs 4 --quiet --no-report) \
  >/dev/null 2>&1 &
runner=$!
wait_rows "$out/killed" 1
stopped=$(children | head -n 1)
[ -n "$stopped" ] && kill -STOP "$stopped"
kill -KILL "$runner"
wait "$runner" 2>/dev/null
sleep 1
[ -z "$(left "$out/killed")" ] || fail "children outlive a killed runner: $(left "$out/killed")"
exit 0
