#!/bin/sh
# campaigns/campaign.sbatch run as Slurm runs it (its environment set by hand):
#   campaign_sbatch_test.sh PROGRAM REPO CAMPAIGN OUT
# Hunts: a task that asks for a fixed 4 CPUs (on a smaller node the array
# stays pending for ever) instead of flying with the CPUs it was given
# (-c N, or the node's with --exclusive); logs written into the folder the
# job was submitted from (the repository root) instead of the results
# folder; a job submitted from elsewhere that fails without saying why;
# shards that merge to other results than one machine's run.
set -u
prog=$1 repo=$2 campaign=$3 out=$4
rm -rf "$out"
mkdir -p "$out/submit"
failed=0
fail() { echo "FAIL $*" >&2; failed=1; }
script=$repo/campaigns/campaign.sbatch

grep -q '^#SBATCH --cpus-per-task' "$script" && fail "the script still asks for a fixed number of CPUs"

# The program as the tasks start it, its arguments noted.
cat >"$out/sim" <<EOF
#!/bin/sh
echo "\$*" >>"$out/arguments"
exec "$prog" "\$@"
EOF
chmod +x "$out/sim"

# task K [VAR=VALUE...]: task K of 2 of array job 7, submitted from $out/submit.
task() {
  k=$1
  shift
  (cd "$out/submit" && env SLURM_SUBMIT_DIR="$out/submit" SLURM_ARRAY_JOB_ID=7 SLURM_ARRAY_TASK_ID="$k" \
    SLURM_ARRAY_TASK_COUNT=2 DOVRANE_SIM="$out/sim" "$@" bash "$script" "$campaign" "$out/runs")
}
task 1 SLURM_CPUS_PER_TASK=3 || fail "task 1 of 2 failed (exit $?)"
task 2 SLURM_CPUS_ON_NODE=2 || fail "task 2 of 2 failed (exit $?)"
grep -q -- "--shard 1/2 --jobs 3 " "$out/arguments" || fail "task 1 did not fly with its -c 3 CPUs: $(cat "$out/arguments")"
grep -q -- "--shard 2/2 --jobs 2 " "$out/arguments" || fail "task 2 did not fly with the node's 2 CPUs"
(cd "$out/submit" && env SLURM_SUBMIT_DIR="$out/submit" SLURM_JOB_ID=8 DOVRANE_SIM="$out/sim" \
  bash "$script" --merge "$out/runs") || fail "the merge failed (exit $?)"
for log in dovrane-campaign-7_1 dovrane-campaign-7_2 dovrane-campaign-merge-8; do
  [ -s "$out/runs/logs/$log.log" ] || fail "no $log.log in the results folder's logs"
done
[ -z "$(ls -A "$out/submit")" ] || fail "files left in the folder the job was submitted from: $(ls "$out/submit")"
"$prog" --campaign "$campaign" --out "$out/one" --jobs 2 --quiet --no-report >/dev/null 2>&1
cmp -s "$out/one/results.csv" "$out/runs/all/results.csv" || fail "the merged shards differ from one machine's run"

# Submitted from a folder without the build, and no DOVRANE_SIM: the task says why in its log.
(cd "$out/submit" && env -u DOVRANE_SIM SLURM_SUBMIT_DIR="$out/submit" SLURM_ARRAY_JOB_ID=9 SLURM_ARRAY_TASK_ID=1 \
  SLURM_ARRAY_TASK_COUNT=1 bash "$script" "$campaign" "$out/elsewhere")
[ $? -eq 2 ] || fail "a task without its program did not exit 2"
grep -q "submit from the repository root, or set DOVRANE_SIM" "$out/elsewhere/logs/dovrane-campaign-9_1.log" ||
  fail "a task without its program did not say why"

[ $failed -eq 0 ] && rm -rf "$out"
exit $failed
